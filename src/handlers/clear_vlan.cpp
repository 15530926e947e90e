#include "support/public_api.h"

#include <cstdio>
#include <cstring>

#include "client/exchange.h"
#include "handlers/vlan_exchange.h"
#include "handlers/vlan_ranges.h"
#include "support/heap.h"
#include "wire/messages.h"

namespace wire = tallix::wire;
namespace vc = tallix::wire::vlan_clear;

extern "C" uint32_t clear_vlan_bulk(CliContext* ctx, uint8_t* request, uint32_t count, CliRequest* /*req*/,
                                    uint32_t clear_all) {
  // Header, the counted entries and one trailing zero entry.
  uint64_t length = 0;
  if (!wire::sized(vc::kHeaderLen + wire::key::kLen, wire::key::kLen, count, UINT32_MAX, &length))
    return TALLIX_E_FAILED;
  wire::put_vlan_clear_header(request, clear_all != 0 ? TALLIX_VLAN_CLEAR_ALL : TALLIX_VLAN_CLEAR_LISTED,
                              count);
  // The buffer serves every request of a command, so the slot after this
  // request's last entry may still hold an id of an earlier, fuller request.
  std::memset(request + vc::entry_off(count), 0, wire::key::kLen);

  XportRecvOptions opts;
  tallix::client::make_recv_options(&opts, 0, wire::kWaitDefault);
  tallix::handlers::VlanRound round(ctx->xport_handle);
  if (uint32_t rc = round.run(TALLIX_OPC_CLEAR_VLAN_COUNTERS, request, static_cast<uint32_t>(length), &opts);
      rc != 0)
    return rc;

  uint32_t result = 0;
  if (!round.reply().u32(vc::kReplyResultOff, &result)) return TALLIX_E_FAILED;  // too short to hold a result
  if (result != 0) {
    std::printf("vlan bulk error: %s\n", errcode_to_str(result));
    return result;
  }
  return 0;
}

extern "C" int tallix_clear_vlan(CliContext* ctx) {
  CliRequest* req = cli_request_handle_get(ctx);
  if (req == nullptr) {
    // Without a handle no argument can be read, and taking that for "no VLAN
    // list" would clear every VLAN.
    std::puts("Couldn't get the handle.");
    return static_cast<int>(TALLIX_E_FAILED);
  }
  void* value = nullptr;
  uint32_t length = 0;
  const bool listed = cli_arg_get(req, TALLIX_ATTR_VLAN_RANGE_LIST, &value, &length) == 0;

  tallix::HeapBuffer request(vc::kBufferLen, true);
  if (!request.ok()) return static_cast<int>(TALLIX_E_FAILED);
  if (!listed) return static_cast<int>(clear_vlan_bulk(ctx, request.get(), 0, req, 1));

  const auto* list = static_cast<const VlanRangeList*>(value);
  // A list argument without a value is treated as a list without ranges: it
  // must not turn into the clear-all request either.
  if (list == nullptr || list->range_count == 0) {
    std::printf("if range bad %i\n", 0);
    cli_print_flush(req);
    return static_cast<int>(TALLIX_E_FAILED);
  }

  uint32_t n = 0;
  const uint32_t failed = tallix::handlers::for_each_vlan(list, [&](uint32_t vlan) -> uint32_t {
    wire::store_u32(request.get() + vc::entry_off(n) + vc::kEntryVlanOff, vlan);
    if (++n < TALLIX_VLAN_BATCH) return 0;
    n = 0;
    const uint32_t rc = clear_vlan_bulk(ctx, request.get(), TALLIX_VLAN_BATCH, req, 0);
    if (rc != 0) std::printf("Send VLAN bulk failure 0x%x\n", rc);
    return rc;
  });
  if (failed != 0) return static_cast<int>(failed);
  return static_cast<int>(n > 0 ? clear_vlan_bulk(ctx, request.get(), n, req, 0) : 0);
}
