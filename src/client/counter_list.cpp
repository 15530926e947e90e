/*
 * Turns a counter reply into a heap-allocated CounterList and reads single counters back out of
 * it. Both parse entry points wrap the reply in a bounded view and hand it to one builder, which
 * checks the count against the bytes present before copying. Records stay big-endian in the list,
 * so the getters decode on each read. The caller owns the list and gives it back through
 * tallix_lib_free().
 */
#include "support/public_api.h"

#include "client/counter_list.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "support/heap.h"
#include "wire/messages.h"

namespace tallix::client {

// With a count of 2 the reply must hold at least 53 + 2 × 548 = 1149 bytes, and the list takes 4 +
// 1096 = 1100. A count of 0 is accepted and gives a list of just its count field.
uint32_t counter_list_from_reply(wire::ByteView reply, CounterList** out) {
  uint32_t count = 0;
  uint64_t need = 0;
  if (!reply.u32(wire::reply::kCountOff, &count) ||
      !wire::sized(wire::reply::kHeaderLen, wire::rec::kLen, count, reply.size(), &need)) {
    *out = nullptr;
    return TALLIX_E_INVALID;
  }
  const size_t records = static_cast<size_t>(count) * wire::rec::kLen;
  HeapBuffer list(wire::list::kHeaderLen + records);
  *out = reinterpret_cast<CounterList*>(list.get());
  if (!list.ok()) return TALLIX_E_NOMEM;
  wire::store_u32(list.get(), count);
  if (records != 0)
    std::memcpy(list.get() + wire::list::kHeaderLen, reply.data() + wire::reply::kHeaderLen, records);
  // Ownership passes to the caller through *out here; a buffer still held would be freed on
  // return.
  list.release();
  return 0;
}

namespace {

// The index must be below the list's count, which is not consulted here. Record 1, for example,
// starts at byte 4 + 548 = 552.
uint64_t list_u64(const CounterList* list, uint32_t index, size_t field) {
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  return wire::load_u64(bytes + wire::list::record_off(index) + field);
}

}  // namespace

}  // namespace tallix::client

using tallix::client::counter_list_from_reply;
namespace wire = tallix::wire;

extern "C" {

uint32_t tallix_get_intf_counters_parse(const uint8_t* reply, CounterList** out) {
  // The reply copy handed out by the counter receiver is exactly its header
  // and `count` records long, so its own count bounds it.
  // In 64 bits: on a 32-bit host a count near 2^23 would wrap size_t.
  uint32_t count = wire::load_u32(reply + wire::reply::kCountOff);
  const uint64_t len = wire::reply::kHeaderLen + static_cast<uint64_t>(count) * wire::rec::kLen;
  if (len > SIZE_MAX) {
    *out = nullptr;
    return TALLIX_E_INVALID;
  }
  return counter_list_from_reply(wire::ByteView(reply, static_cast<size_t>(len)), out);
}

// The list is a copy, so it outlives the message, which the caller still has to drop.
uint32_t tallix_parse_intf_stats(XportMessage* reply, CounterList** out) {
  const wire::ByteView payload(static_cast<const uint8_t*>(xport_payload_get(reply)),
                               xport_payload_len(reply));
  return counter_list_from_reply(payload, out);
}

void tallix_lib_free(void* buffer) { std::free(buffer); }

uint64_t tallix_get_mpls_bytes_in_counters(const CounterList* list, uint32_t index) {
  return tallix::client::list_u64(list, index, wire::rec::counter_off(wire::rec::kMplsUcastBytesIn));
}

uint64_t tallix_get_mpls_pkts_in_counters(const CounterList* list, uint32_t index) {
  return tallix::client::list_u64(list, index, wire::rec::counter_off(wire::rec::kMplsUcastPacketsIn));
}

uint64_t tallix_get_mpls_bytes_out_counters(const CounterList* list, uint32_t index) {
  return tallix::client::list_u64(list, index, wire::rec::counter_off(wire::rec::kMplsUcastBytesOut));
}

uint64_t tallix_get_mpls_pkts_out_counters(const CounterList* list, uint32_t index) {
  return tallix::client::list_u64(list, index, wire::rec::counter_off(wire::rec::kMplsUcastPacketsOut));
}

}  // extern "C"
