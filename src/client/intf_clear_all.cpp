/*
 * Clears the counters of all interfaces with one fixed-size request and returns the result the
 * service puts in its reply. No ranges are expanded, so the request needs neither a port count nor
 * a heap buffer, and its own opcode sets it apart from a clear by range.
 */
#include "support/public_api.h"

#include "client/convenience.h"
#include "client/exchange.h"
#include "wire/messages.h"

namespace wire = tallix::wire;

extern "C" {

uint32_t tallix_clear_all_intf_counters_req(uint32_t handle, XportMessage* sent) {
  // Always the same 45 bytes: a clear with one all-zero key, built afresh.
  uint8_t request[wire::req::kHeaderLen + wire::key::kLen] = {};
  wire::put_stats_request_header(request, TALLIX_REQ_CLEAR, 0, 1);
  return static_cast<uint32_t>(tallix::client::send_request(handle, TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS,
                                                            request, sizeof request, sent));
}

// Both kinds of clear are received at the same reply length and keep the result at the same
// offset, so one parse serves both.
uint32_t tallix_clear_all_intf_counters_parse(const uint8_t* reply, uint32_t* service_result) {
  return tallix_clear_intf_counters_parse(reply, service_result);
}

uint32_t tallix_clear_all_intf_counters(uint32_t handle) {
  return tallix::client::run_exchange(
      [&](XportMessage* sent) { return tallix_clear_all_intf_counters_req(handle, sent); },
      [&](void** reply, XportMessage* sent) {
        return tallix_clear_all_intf_counters_rsp(handle, reply, sent);
      },
      [](const uint8_t* reply) {
        return tallix::client::service_result_of(tallix_clear_all_intf_counters_parse, reply);
      });
}

}  // extern "C"
