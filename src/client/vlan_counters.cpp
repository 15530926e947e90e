/*
 * Queries VLAN counters, either for a list of ids or as a get-next from a single id. Both exported
 * queries use one helper and differ in the request type and the id list they pass to it. The
 * helper gives run_exchange the build, receive and parse steps, which are themselves callable
 * functions.
 */
#include "support/public_api.h"

#include <cerrno>

#include "client/convenience.h"
#include "client/exchange.h"
#include "support/heap.h"
#include "wire/messages.h"

namespace wire = tallix::wire;

namespace {

// Builder, receiver and parse in order; the reply copy is freed on every path
// on which it exists.
uint32_t get_vlan_counters(uint32_t handle, const uint32_t* vlan_ids, uint32_t count, uint32_t req_type,
                           CounterList** out, uint8_t flag) {
  return tallix::client::run_exchange(
      [&](XportMessage* sent) {
        return tallix_get_vlan_counters_req(handle, vlan_ids, count, req_type, flag, sent);
      },
      [&](void** reply, XportMessage* sent) { return tallix_get_vlan_counters_rsp(handle, reply, sent); },
      [&](const uint8_t* reply) { return tallix_get_vlan_counters_parse(reply, out); });
}

}  // namespace

extern "C" {

uint32_t tallix_get_vlan_counters_req(uint32_t handle, const uint32_t* vlan_ids, uint32_t count,
                                      uint32_t req_type, uint8_t flag, XportMessage* sent) {
  // One request carries 1 to TALLIX_VLAN_BATCH ids. A longer list is refused, not split, so the
  // caller has to divide it.
  if (count == 0 || count > TALLIX_VLAN_BATCH) return TALLIX_E_INVALID;
  // The offset of the entry after the last one is the request's length: with count 2, entries 0
  // and 1 are written and entry_off(2) marks their end.
  const uint32_t length = static_cast<uint32_t>(wire::req::entry_off(count));
  tallix::HeapBuffer request(length, true);
  if (!request.ok()) return TALLIX_E_NOMEM;
  wire::put_stats_request_header(request.get(), req_type, flag, count);
  for (uint32_t k = 0; k < count; ++k)
    wire::put_key(request.get() + wire::req::entry_off(k), TALLIX_KEY_VLAN, vlan_ids[k]);
  if (tallix::client::send_request(handle, TALLIX_OPC_GET_VLAN_COUNTERS, request.get(), length, sent) != 0) {
    // The send's own return value is dropped here; the caller gets errno or the general failure
    // code.
    const int err = errno;
    // A failed send that leaves errno 0 must still read as a failure.
    return err != 0 ? static_cast<uint32_t>(err) : TALLIX_E_FAILED;
  }
  return 0;
}

uint32_t tallix_get_vlan_counters_parse(const uint8_t* reply, CounterList** out) {
  // VLAN replies go through the interface counter parser, so a change to that parser also changes
  // this query.
  return tallix_get_intf_counters_parse(reply, out);
}

uint32_t tallix_get_vlan_counters(uint32_t handle, const uint32_t* vlan_ids, uint32_t count,
                                  CounterList** out, uint8_t flag) {
  return get_vlan_counters(handle, vlan_ids, count, TALLIX_REQ_GET, out, flag);
}

uint32_t tallix_get_next_vlan_counters(uint32_t handle, uint32_t vlan_id, CounterList** out, uint8_t flag) {
  // The builder expects an array of ids, so the single starting id is wrapped in one.
  const uint32_t ids[1] = {vlan_id};
  return get_vlan_counters(handle, ids, 1, TALLIX_REQ_GET_NEXT, out, flag);
}

}  // extern "C"
