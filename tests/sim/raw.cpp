/*
 * Builds request payloads byte by byte and carries them to the service in one of three ways: a
 * direct call on a Service object, a round trip through the transport library, or an encoded frame
 * for a plain socket. The payload builders size a zeroed buffer first and then write at fixed
 * offsets, so bytes they do not set stay zero. No state is kept between calls; handles and sockets
 * belong to the caller.
 */
#include "raw.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tallix/xport.h"
#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_service.h"
#include "wire/messages.h"

namespace tallix::test {

// The header takes 13 bytes and each key 32, so two keys make 77 bytes.
Bytes counter_request(uint32_t req_type, uint8_t flag, const std::vector<Key>& keys) {
  Bytes b(13 + 32 * keys.size(), 0);
  wire::put_stats_request_header(b.data(), req_type, flag, static_cast<uint32_t>(keys.size()));
  for (size_t k = 0; k < keys.size(); ++k)
    wire::put_key(b.data() + wire::req::entry_off(k), keys[k].first, keys[k].second);
  return b;
}

Bytes vlan_keys_request(uint32_t req_type, uint8_t flag, const std::vector<uint32_t>& vlans) {
  std::vector<Key> keys;
  for (uint32_t v : vlans) keys.emplace_back(TALLIX_KEY_VLAN, v);
  return counter_request(req_type, flag, keys);
}

Bytes vlan_clear_request(uint32_t scope, const std::vector<uint32_t>& vlans) {
  Bytes b(wire::vlan_clear::message_len(vlans.size()), 0);
  wire::put_vlan_clear_header(b.data(), scope, static_cast<uint32_t>(vlans.size()));
  for (size_t k = 0; k < vlans.size(); ++k)
    wire::store_u32(b.data() + wire::vlan_clear::entry_off(k) + wire::vlan_clear::kEntryVlanOff, vlans[k]);
  return b;
}

// The first word is the arguments' length in bytes, not their number. One argument and the name
// "abc" make 15 bytes: 4, the argument, 3, then the name with no terminating null.
Bytes dump_request(const std::vector<uint32_t>& args, const std::string& routine) {
  Bytes b(8 + 4 * args.size() + routine.size(), 0);
  wire::store_u32(b.data(), static_cast<uint32_t>(4 * args.size()));
  for (size_t i = 0; i < args.size(); ++i) wire::store_u32(b.data() + 4 + 4 * i, args[i]);
  wire::store_u32(b.data() + 4 + 4 * args.size(), static_cast<uint32_t>(routine.size()));
  for (size_t i = 0; i < routine.size(); ++i) b[8 + 4 * args.size() + i] = static_cast<uint8_t>(routine[i]);
  return b;
}

Bytes history_request(uint32_t id, uint32_t selector, uint32_t flags) {
  Bytes b(12, 0);
  wire::store_u32(b.data(), id);
  wire::store_u32(b.data() + 4, selector);
  wire::store_u32(b.data() + 8, flags);
  return b;
}

std::optional<Bytes> ask(sim::Service& s, uint32_t opcode, const Bytes& payload, uint32_t service_id) {
  platform::ServiceRequest req{1, XportAddress{wire::kServiceNode, service_id}, opcode, payload.data(),
                               static_cast<uint32_t>(payload.size())};
  platform::ReplyBuffer reply;
  // A refused request gives nullopt, which a caller can tell from an empty reply.
  if (!s.handle(req, &reply)) return std::nullopt;
  return Bytes(reply.data(), reply.data() + reply.size());
}

// Returns 0 or the errno of the failed step; `reply` changes only on success.
int exchange(uint32_t handle, uint32_t opcode, const Bytes& payload, Bytes* reply, uint32_t service_id,
             uint32_t wait) {
  const XportAddress to{wire::kServiceNode, service_id};
  XportMessage sent, msg;
  if (xport_send(handle, &to, opcode, payload.data(), static_cast<uint32_t>(payload.size()), &sent, 0, 0) !=
      0)
    return errno;
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = wait;
  // The token ties the receive to this request's reply, and must be read before `sent` is dropped.
  opts.word[3] = xport_reply_token_get(&sent);
  xport_drop(handle, &sent);
  if (xport_recv(handle, &msg, &opts) != 0) return errno;
  const auto* data = static_cast<const uint8_t*>(xport_payload_get(&msg));
  // Copied out before the drop, as the payload belongs to the message.
  reply->assign(data, data + xport_payload_len(&msg));
  xport_drop(handle, &msg);
  return 0;
}

std::string reply_text(const Bytes& reply, uint32_t* status) {
  // Checked first so that size() - 8 cannot wrap. `status` is left unset here, but is set when
  // only the text length is wrong: a 13-byte reply must state 5.
  if (reply.size() < 8) return "<short reply>";
  *status = be32(reply, 0);
  const uint32_t len = be32(reply, 4);
  if (len != reply.size() - 8) return "<bad text length>";
  return std::string(reply.begin() + 8, reply.end());
}

Bytes intf_get_frame(const Bytes& payload, uint32_t token) {
  platform::frame::Frame f;
  f.kind = platform::frame::Kind::kRequest;
  f.src = XportAddress{0, 7};
  f.dst = XportAddress{wire::kServiceNode, 399};
  f.opcode = TALLIX_OPC_GET_INTF_COUNTERS;
  f.token = token;
  f.payload = payload.data();
  f.payload_len = static_cast<uint32_t>(payload.size());
  Bytes out;
  if (!platform::frame::encode(f, &out)) out.clear();
  return out;
}

int raw_connect(const std::string& path, bool nonblocking) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | (nonblocking ? SOCK_NONBLOCK : 0), 0);
  if (fd < 0) return -1;
  struct sockaddr_un sa {};
  sa.sun_family = AF_UNIX;
  // One byte is held back from the copy, so the zeroed structure keeps the path null-terminated.
  std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  // A blocking receive gives up after 5 s, so a missing reply cannot hang the test.
  if (!nonblocking) {
    struct timeval tv {
      5, 0
    };
    (void)setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  return fd;
}

}  // namespace tallix::test
