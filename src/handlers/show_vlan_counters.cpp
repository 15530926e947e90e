#include "support/public_api.h"

#include <cstdio>
#include <cstring>

#include "handlers/vlan_exchange.h"
#include "handlers/vlan_ranges.h"
#include "handlers/vlan_record_print.h"
#include "support/heap.h"
#include "wire/messages.h"

namespace tallix::handlers {

namespace {

constexpr uint32_t kStandbyRole = 2;

// Bulk mode: the listed VLANs in requests of up to TALLIX_VLAN_BATCH, all
// built in one buffer.
uint32_t show_listed_vlans(CliContext* ctx, CliRequest* req, const VlanRangeList* list) {
  if (list->range_count == 0) {
    std::printf("if range bad %i\n", 0);
    return 0;
  }
  HeapBuffer request(wire::req::entry_off(TALLIX_VLAN_BATCH), true);
  if (!request.ok()) return TALLIX_E_FAILED;

  uint32_t n = 0;
  const uint32_t failed = for_each_vlan(list, [&](uint32_t vlan) -> uint32_t {
    // Entries are rewritten in place; their reserved bytes stay zero from the
    // allocation.
    wire::put_key(request.get() + wire::req::entry_off(n), TALLIX_KEY_VLAN, vlan);
    if (++n < TALLIX_VLAN_BATCH) return 0;
    n = 0;
    const uint32_t rc = send_vlan_bulk(ctx, request.get(), TALLIX_VLAN_BATCH, req);
    if (rc != 0) std::printf("Send VLAN bulk failure 0x%x\n", rc);
    return rc;
  });
  if (failed != 0) return failed;
  return n > 0 ? send_vlan_bulk(ctx, request.get(), n, req) : 0;
}

// Walk mode: get-next from VLAN 0 until the service reports the end of its
// table. Each step prints the record its reply carries, then takes the reply's
// next key. The walk keeps no step limit of its own, but each step must move
// forward: a next key that is not past the key asked for would have the walk
// go round for ever (and its reply text grow without bound), so after that
// reply's record is printed the walk ends as a failed receive does.
uint32_t walk_vlans(CliContext* ctx, CliRequest* req) {
  uint8_t request[wire::req::entry_off(1)] = {};
  wire::put_stats_request_header(request, TALLIX_REQ_GET_NEXT, 0, 1);
  wire::put_key(request + wire::req::entry_off(0), TALLIX_KEY_VLAN, 0);
  uint8_t* const key_id = request + wire::req::entry_off(0) + wire::key::kIdOff;

  XportRecvOptions opts;
  std::memset(&opts, 0, sizeof opts);
  opts.word[0] = 1;
  for (;;) {
    VlanRound round(ctx->xport_handle);
    if (uint32_t rc = round.run(TALLIX_OPC_GET_VLAN_COUNTERS, request, sizeof request, &opts); rc != 0)
      return rc;

    const wire::ByteView reply = round.reply();
    uint32_t result = 0, walk_status = 0, next_key_id = 0;
    if (!reply.has(0, wire::reply::kHeaderLen)) return TALLIX_E_FAILED;
    reply.u32(wire::reply::kResultOff, &result);
    if (result == TALLIX_E_NO_MORE) return 0;  // the walk is over; nothing to print
    if (result != 0) {
      std::printf("Backend returned error %s\n", errcode_to_str(result));
      return TALLIX_E_FAILED;
    }
    // A successful step carries one whole record; without it the walk ends
    // as a failed receive does.
    const wire::ByteView record = reply.sub(wire::reply::record_off(0), wire::rec::kLen);
    if (record.size() != wire::rec::kLen) return TALLIX_E_FAILED;
    print_vlan_record(req, record);
    reply.u32(wire::reply::kWalkStatusOff, &walk_status);
    if (walk_status == TALLIX_E_NO_MORE) return TALLIX_E_NO_MORE;  // that record was the last
    reply.u32(wire::reply::kNextKeyIdOff, &next_key_id);
    if (next_key_id <= wire::load_u32(key_id)) return TALLIX_E_FAILED;
    wire::store_u32(key_id, next_key_id);
  }
}

}  // namespace

}  // namespace tallix::handlers

extern "C" int show_vlan_counters(CliContext* ctx) {
  if (ctx->redundancy_role == tallix::handlers::kStandbyRole) {
    std::puts("This command is not enabled on Standby SUP.");
    return 0;
  }
  if (tallix_lib_is_kem_k4_support() != 0) {
    std::puts("vlan counters are not supported in K4 KEM");
    return 0;
  }
  CliRequest* req = cli_request_handle_get(ctx);
  if (req == nullptr) {
    std::puts("Couldn't get the handle.");
    return 0;
  }

  void* value = nullptr;
  uint32_t length = 0;
  const uint32_t first = cli_reply_arg_next(req, &value, &length);
  const uint32_t rc =
      first == TALLIX_ATTR_VLAN_RANGE_LIST && value != nullptr
          ? tallix::handlers::show_listed_vlans(ctx, req, static_cast<const VlanRangeList*>(value))
          : tallix::handlers::walk_vlans(ctx, req);
  // The one flush of the command's reply, on every path that had a handle.
  cli_print_flush(req);
  return static_cast<int>(rc);
}
