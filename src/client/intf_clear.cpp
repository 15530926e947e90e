/*
 * Clears the counters of the ports that a list of interface ranges covers. The ranges are walked
 * twice, first to count the ports and size the request, then to write one key per port. The
 * convenience calls run request, receive and parse in that order and return the service's result,
 * or the code of the step that failed.
 */
#include "support/public_api.h"

#include "client/convenience.h"
#include "client/exchange.h"
#include "client/intf_range_expand.h"
#include "support/heap.h"
#include "wire/messages.h"

namespace wire = tallix::wire;
using tallix::client::CountPass;
using tallix::client::FillStatus;

extern "C" {

uint32_t tallix_clear_intf_counters_req_v2(uint32_t handle, const IfIndexRangeList* ranges,
                                           XportMessage* sent, uint8_t flag) {
  if (ranges->count == 0) return TALLIX_E_FAILED;
  uint64_t total = 0;
  // The first pass only counts; its failure is the interface-index service's own code.
  uint32_t rc = tallix::client::count_range_ports(ranges, CountPass::kPortCountOnly, &total);
  if (rc != 0) return rc;
  if (total == 0) return TALLIX_E_FAILED;

  uint64_t length = 0;
  // The UINT32_MAX limit keeps the length within what the send takes, so the narrowing casts of
  // total and length lose nothing.
  if (total > wire::kMaxRequestEntries ||
      !wire::sized(wire::req::kHeaderLen, wire::key::kLen, total, UINT32_MAX, &length))
    return TALLIX_E_FAILED;
  tallix::HeapBuffer request(static_cast<size_t>(length), /*zero=*/true);
  if (!request.ok()) return TALLIX_E_FAILED;
  wire::put_stats_request_header(request.get(), TALLIX_REQ_CLEAR, flag, static_cast<uint32_t>(total));

  // Unlike the first pass, a failure here is reported as TALLIX_E_FAILED and this code is not
  // passed on.
  uint32_t code = 0;
  if (tallix::client::fill_range_keys(ranges, total, request.get() + wire::req::kHeaderLen, &code) !=
      FillStatus::kOk)
    return TALLIX_E_FAILED;

  // The request buffer is freed on return whether or not the send worked; only sent is needed to
  // receive the reply.
  return static_cast<uint32_t>(tallix::client::send_request(
      handle, TALLIX_OPC_CLEAR_INTF_COUNTERS, request.get(), static_cast<uint32_t>(length), sent));
}

uint32_t tallix_clear_intf_counters_req(uint32_t handle, const IfIndexRangeList* ranges, XportMessage* sent) {
  return tallix_clear_intf_counters_req_v2(handle, ranges, sent, 0);
}

// The return value is 0 even when the service reports a failure, which shows only in
// service_result.
uint32_t tallix_clear_intf_counters_parse(const uint8_t* reply, uint32_t* service_result) {
  *service_result = wire::load_u32(reply + wire::reply::kResultOff);
  return 0;
}

uint32_t tallix_clear_intf_counters_v2(uint32_t handle, const IfIndexRangeList* ranges, uint8_t flag) {
  return tallix::client::run_exchange(
      [&](XportMessage* sent) { return tallix_clear_intf_counters_req_v2(handle, ranges, sent, flag); },
      [&](void** reply, XportMessage* sent) { return tallix_clear_intf_counters_rsp(handle, reply, sent); },
      [](const uint8_t* reply) {
        return tallix::client::service_result_of(tallix_clear_intf_counters_parse, reply);
      });
}

uint32_t tallix_clear_intf_counters(uint32_t handle, const IfIndexRangeList* ranges) {
  return tallix_clear_intf_counters_v2(handle, ranges, 0);
}

}  // extern "C"
