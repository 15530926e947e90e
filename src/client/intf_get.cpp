/*
 * Queries the counters of the ports in a caller's if_index ranges. The builder expands the ranges
 * twice, first to size the request and then to write its keys, and sends the result. The exported
 * request step drops the entry count, while the full query keeps it in a variable shared by the
 * lambdas given to run_exchange. The build step must therefore run before the receive step for the
 * wait to match the request.
 */
#include "support/public_api.h"

#include "client/intf_get.h"

#include <cerrno>

#include "client/convenience.h"
#include "client/exchange.h"
#include "client/intf_range_expand.h"
#include "support/heap.h"
#include "wire/messages.h"

namespace tallix::client {

uint32_t get_intf_counters_req_build(uint32_t handle, const IfIndexRangeList* ranges, uint8_t flag,
                                     XportMessage* sent, uint32_t* entries) {
  if (ranges->count == 0) return TALLIX_E_INVALID;
  uint64_t total = 0;
  uint32_t rc = count_range_ports(ranges, CountPass::kLookUpEachPort, &total);
  if (rc != 0) return rc;
  if (total == 0) return TALLIX_E_INVALID;

  // A count whose request length would not fit the message length cannot
  // be allocated either.
  uint64_t length = 0;
  // The entry cap is tested before the length is computed, and the length must also fit 32 bits
  // because the send takes a uint32_t. Three ports, for example, need 13 + 32 * 3 = 109 bytes.
  if (total > wire::kMaxRequestEntries ||
      !wire::sized(wire::req::kHeaderLen, wire::key::kLen, total, UINT32_MAX, &length))
    return TALLIX_E_NOMEM;
  // Zeroed because fill_range_keys leaves the reserved bytes of each entry untouched; they would
  // otherwise carry old heap contents into the message.
  HeapBuffer request(static_cast<size_t>(length), /*zero=*/true);
  if (!request.ok()) return TALLIX_E_NOMEM;
  const auto count = static_cast<uint32_t>(total);
  wire::put_stats_request_header(request.get(), TALLIX_REQ_GET, flag, count);
  *entries = count;

  uint32_t code = 0;
  // Both failures return before the send, so a partly filled request never goes out. The code
  // variable is meaningful for kLookupFailed alone.
  switch (fill_range_keys(ranges, total, request.get() + wire::req::kHeaderLen, &code)) {
    case FillStatus::kOk: break;
    case FillStatus::kLookupFailed: return code;
    case FillStatus::kCountChanged: return TALLIX_E_INVALID;
  }

  int sent_rc =
      send_request(handle, TALLIX_OPC_GET_INTF_COUNTERS, request.get(), static_cast<uint32_t>(length), sent);
  // Saved right after the send, before another call can overwrite errno.
  int err = errno;
  if (sent_rc == 0) return 0;
  // A failed send reports its errno; should the transport leave errno at 0,
  // its own value keeps the failure from reading as success.
  return err != 0 ? static_cast<uint32_t>(err) : static_cast<uint32_t>(sent_rc);
}

}  // namespace tallix::client

using tallix::client::get_intf_counters_req_build;

extern "C" {

uint32_t tallix_get_intf_counters_req(uint32_t handle, const IfIndexRangeList* ranges, uint8_t flag,
                                      XportMessage* sent) {
  uint32_t entries = 0;
  return get_intf_counters_req_build(handle, ranges, flag, sent, &entries);
}

uint32_t tallix_get_intf_counters(uint32_t handle, const IfIndexRangeList* ranges, CounterList** out,
                                  uint8_t flag) {
  // Captured by reference: the build lambda sets the count and the receive lambda reads it to
  // choose the wait.
  uint32_t entries = 0;
  return tallix::client::run_exchange(
      [&](XportMessage* sent) { return get_intf_counters_req_build(handle, ranges, flag, sent, &entries); },
      [&](void** reply, XportMessage* sent) {
        // Up to ten interfaces are answered quickly; larger queries get the usual wait.
        const uint32_t wait = entries <= tallix::wire::kSmallQueryMaxEntries ? tallix::wire::kWaitSmall
                                                                             : tallix::wire::kWaitDefault;
        return tallix::client::recv_counters_rsp(handle, reply, sent, wait);
      },
      [&](const uint8_t* reply) { return tallix_get_intf_counters_parse(reply, out); });
}

uint32_t tallix_get_intf_counters_new(uint32_t handle, const IfIndexRangeList* ranges, CounterList** out,
                                      uint8_t flag) {
  return tallix_get_intf_counters(handle, ranges, out, flag);
}

}  // extern "C"
