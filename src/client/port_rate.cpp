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

uint32_t tallix_set_port_rate_req(uint32_t handle, const IfIndexRangeList* ranges, uint32_t rate,
                                  XportMessage* sent) {
  // Every failure before the send is the library's general one; the
  // interface-index service's own codes are not passed on here.
  if (ranges->count == 0) return TALLIX_E_FAILED;
  uint64_t total = 0;
  if (tallix::client::count_range_ports(ranges, CountPass::kPortCountOnly, &total) != 0)
    return TALLIX_E_FAILED;
  if (total == 0) return TALLIX_E_FAILED;

  uint64_t length = 0;
  if (total > wire::kMaxRequestEntries ||
      !wire::sized(wire::rate_req::kHeaderLen, wire::key::kLen, total, UINT32_MAX, &length))
    return TALLIX_E_FAILED;
  tallix::HeapBuffer request(static_cast<size_t>(length), /*zero=*/true);
  if (!request.ok()) return TALLIX_E_FAILED;
  wire::put_set_rate_header(request.get(), rate, static_cast<uint32_t>(total));

  uint32_t code = 0;
  if (tallix::client::fill_range_keys(ranges, total, request.get() + wire::rate_req::kHeaderLen, &code) !=
      FillStatus::kOk)
    return TALLIX_E_FAILED;

  return static_cast<uint32_t>(tallix::client::send_request(handle, TALLIX_OPC_SET_PORT_RATE, request.get(),
                                                            static_cast<uint32_t>(length), sent));
}

uint32_t tallix_set_port_rate_parse(const uint32_t* reply, uint32_t* service_result) {
  // Word 3 of the reply, big-endian, assembled from its bytes.
  *service_result = wire::load_u32(reinterpret_cast<const uint8_t*>(reply) + wire::kSetRateResultOff);
  return 0;
}

uint32_t tallix_set_port_rate(uint32_t handle, const IfIndexRangeList* ranges, uint32_t rate) {
  return tallix::client::run_exchange(
      [&](XportMessage* sent) { return tallix_set_port_rate_req(handle, ranges, rate, sent); },
      [&](void** reply, XportMessage* sent) { return tallix_set_port_rate_rsp(handle, reply, sent); },
      [](const uint8_t* reply) {
        uint32_t service_result = 0;
        // The reply copy is malloc'd, so it is aligned for the word view.
        tallix_set_port_rate_parse(reinterpret_cast<const uint32_t*>(reply), &service_result);
        return service_result;
      });
}

}  // extern "C"
