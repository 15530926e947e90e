/*
 * Feeds fuzz input to the library as service replies. One shared Script holds the bytes; the
 * handler that setup() registers takes its next reply from it, while answer_with() and
 * answer_with_slices() replace it. Call setup() before arm_faults(), because it resets the
 * transport and with it the faults armed so far.
 */
#include "scripted_service.h"

#include <cerrno>
#include <chrono>
#include <mutex>
#include <vector>

#include "tallix_platform/xport_service.h"
#include "wire/be.h"
#include "wire/messages.h"

namespace tallix::fuzz {

namespace p = tallix::platform;

namespace {

struct Script {
  // Held both while a script is loaded and while a reply is taken, so a request can't pair new
  // bytes with an old `pos`.
  std::mutex mu;
  std::vector<uint8_t> bytes;
  bool sliced = false;
  size_t pos = 0;

  // The next reply, or false for none.
  bool next(p::ReplyBuffer* out) {
    std::lock_guard<std::mutex> lock(mu);
    if (!sliced) return out->assign(bytes.data(), bytes.size());
    // A lone trailing byte can't hold a length and ends the script. Bytes 00 05 AA BB claim 5 but
    // give the 2-byte reply AA BB.
    if (pos + 2 > bytes.size()) return false;
    size_t len = (size_t{bytes[pos]} << 8) | bytes[pos + 1];
    pos += 2;
    if (len > bytes.size() - pos) len = bytes.size() - pos;
    bool ok = out->assign(bytes.data() + pos, len);
    pos += len;
    return ok;
  }
};

Script& script() {
  static Script* s = new Script();
  return *s;
}

}  // namespace

void setup() {
  static bool registered = [] {
    p::xport_register_service(
        XportAddress{wire::kServiceNode, wire::kServiceId},
        [](const p::ServiceRequest&, p::ReplyBuffer* out) { return script().next(out); });
    return true;
  }();
  (void)registered;
  p::xport_reset();
  p::xport_set_wait_unit(std::chrono::microseconds(1));
}

void answer_with(const uint8_t* reply, size_t size) {
  Script& s = script();
  std::lock_guard<std::mutex> lock(s.mu);
  s.bytes.assign(reply, reply + size);
  s.sliced = false;
  s.pos = 0;
}

void answer_with_slices(const uint8_t* replies, size_t size) {
  Script& s = script();
  std::lock_guard<std::mutex> lock(s.mu);
  s.bytes.assign(replies, replies + size);
  s.sliced = true;
  s.pos = 0;
}

void arm_faults(uint8_t ctl) {
  unsigned intr = ctl & 7u;
  std::vector<int> errs;
  for (unsigned i = 0; i < intr && i < 4; ++i) errs.push_back(EINTR);
  // 5 means four EINTRs and then EAGAIN; 6 and 7 mean four and then EIO.
  if (intr > 4) errs.push_back(intr == 5 ? EAGAIN : EIO);
  if (!errs.empty()) p::xport_fail_recvs(errs);
  if (ctl & 8u) p::xport_withhold_replies(1);
  if (ctl & 16u) p::xport_fail_sends(1, ECONNRESET);
}

bool send_request(XportMessage* sent) {
  uint8_t request[wire::req::kHeaderLen] = {};
  XportAddress to{wire::kServiceNode, wire::kServiceId};
  return xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, request, sizeof request, sent, 0, 0) == 0;
}

bool receive(const uint8_t* reply, size_t size, XportMessage* msg) {
  answer_with(reply, size);
  XportMessage sent;
  if (!send_request(&sent)) return false;
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = wire::kWaitDefault;
  // Read the token before `sent` is dropped below; the receive needs it to name the request being
  // answered.
  opts.word[3] = xport_reply_token_get(&sent);
  (void)xport_drop(kHandle, &sent);
  return xport_recv(kHandle, msg, &opts) == 0;
}

}  // namespace tallix::fuzz
