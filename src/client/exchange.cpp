#include "support/public_api.h"

#include "client/exchange.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include "support/heap.h"
#include "wire/messages.h"

namespace tallix::client {

namespace {

constexpr XportAddress kServiceAddress = {wire::kServiceNode, wire::kServiceId};
constexpr int kMaxRecvAttempts = 4;

// atomic_ref lets the exported counters stay plain uint32_t for C callers while concurrent
// receivers lose no increments. Relaxed order is enough because no other data is published through
// them.
void bump(uint32_t& counter) { std::atomic_ref<uint32_t>(counter).fetch_add(1, std::memory_order_relaxed); }

// Drops a received reply; the transport's answer is of no use here.
void drop(uint32_t handle, XportMessage* msg) { (void)xport_drop(handle, msg); }

}  // namespace

int send_request(uint32_t handle, uint32_t opcode, const void* payload, uint32_t length, XportMessage* sent) {
  XportAddress to = kServiceAddress;  // a fresh copy for every send
  return xport_send(handle, &to, opcode, payload, length, sent, 0, 0);
}

void make_recv_options(XportRecvOptions* opts, uint32_t token, uint32_t wait) {
  std::memset(opts, 0, sizeof *opts);
  opts->word[0] = 1;
  opts->word[2] = wait;
  opts->word[3] = token;
}

uint32_t recv_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent, uint32_t wait) {
  XportRecvOptions opts;
  make_recv_options(&opts, xport_reply_token_get(sent), wait);
  drop(handle, sent);

  XportMessage reply;
  std::memset(&reply, 0, sizeof reply);
  for (int attempt = 1;; ++attempt) {
    if (xport_recv(handle, &reply, &opts) == 0) break;
    int err = errno;
    if (err != EINTR) {
      bump(g_tallix_other_recv_err);
      return static_cast<uint32_t>(err);
    }
    bump(g_tallix_recv_intr);
    if (attempt == kMaxRecvAttempts) {
      bump(g_tallix_recv_abort);
      return EINTR;
    }
    errno = 0;
  }

  const wire::ByteView payload(static_cast<const uint8_t*>(xport_payload_get(&reply)),
                               xport_payload_len(&reply));
  uint32_t count = 0;
  uint64_t size = 0;
  // The copy is exactly the header and `count` records; a reply that holds
  // fewer bytes than that (or no records at all) is refused, never overrun.
  if (!payload.u32(wire::reply::kCountOff, &count) || count == 0 ||
      !wire::sized(wire::reply::kHeaderLen, wire::rec::kLen, count, payload.size(), &size)) {
    drop(handle, &reply);
    return TALLIX_E_INVALID;
  }

  HeapBuffer copy(static_cast<size_t>(size));
  *reply_out = copy.get();
  if (!copy.ok()) {
    drop(handle, &reply);
    return TALLIX_E_NOMEM;
  }
  std::memcpy(copy.get(), payload.data(), static_cast<size_t>(size));
  drop(handle, &reply);
  // The copy is later parsed by the count it carries, which must be the one
  // checked above: a payload the transport lends may lie in memory the
  // service can still write.
  uint32_t copied = 0;
  if (!wire::ByteView(copy.get(), static_cast<size_t>(size)).u32(wire::reply::kCountOff, &copied) ||
      copied != count) {
    *reply_out = nullptr;
    return TALLIX_E_INVALID;
  }
  copy.release();
  return 0;
}

uint32_t recv_fixed_rsp(uint32_t handle, void** reply_out, XportMessage* sent, size_t size) {
  XportRecvOptions opts;
  make_recv_options(&opts, xport_reply_token_get(sent), wire::kWaitDefault);
  drop(handle, sent);

  XportMessage reply;
  std::memset(&reply, 0, sizeof reply);
  // An interrupted wait is not retried here and the receive counters do not move; the errno is
  // folded into TALLIX_E_FAILED.
  if (xport_recv(handle, &reply, &opts) != 0) return TALLIX_E_FAILED;

  const wire::ByteView payload(static_cast<const uint8_t*>(xport_payload_get(&reply)),
                               xport_payload_len(&reply));
  // A longer reply is accepted, and its extra bytes are left out of the copy.
  if (!payload.has(0, size)) {
    drop(handle, &reply);
    return TALLIX_E_FAILED;
  }
  HeapBuffer copy(size);
  *reply_out = copy.get();
  if (!copy.ok()) {
    drop(handle, &reply);
    return TALLIX_E_FAILED;
  }
  std::memcpy(copy.get(), payload.data(), size);
  drop(handle, &reply);
  copy.release();
  return 0;
}

}  // namespace tallix::client

// ---- exported receivers -----------------------------------------------------

extern "C" {

// Totals over all handles and threads, which wrap to 0 past UINT32_MAX.
uint32_t g_tallix_recv_intr = 0;
uint32_t g_tallix_recv_abort = 0;
uint32_t g_tallix_other_recv_err = 0;

uint32_t tallix_get_intf_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent) {
  return tallix::client::recv_counters_rsp(handle, reply_out, sent, tallix::wire::kWaitDefault);
}

// A VLAN reply has the same header and records as an interface reply, so one receiver serves both.
uint32_t tallix_get_vlan_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent) {
  return tallix_get_intf_counters_rsp(handle, reply_out, sent);
}

// The clear `_rsp` contract names this length by the public constants.
static_assert(tallix::wire::kClearReplyLen == TALLIX_REPLY_HEADER_LEN + TALLIX_RECORD_LEN,
              "a clear's reply is its header and one record");

uint32_t tallix_clear_intf_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent) {
  return tallix::client::recv_fixed_rsp(handle, reply_out, sent, tallix::wire::kClearReplyLen);
}

uint32_t tallix_clear_all_intf_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent) {
  return tallix::client::recv_fixed_rsp(handle, reply_out, sent, tallix::wire::kClearReplyLen);
}

uint32_t tallix_set_port_rate_rsp(uint32_t handle, void** reply_out, XportMessage* sent) {
  return tallix::client::recv_fixed_rsp(handle, reply_out, sent, tallix::wire::kSetRateReplyLen);
}

}  // extern "C"
