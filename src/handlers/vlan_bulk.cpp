#include "support/public_api.h"

#include <cstdio>

#include "client/exchange.h"
#include "handlers/vlan_exchange.h"
#include "handlers/vlan_record_print.h"
#include "wire/messages.h"

namespace wire = tallix::wire;

extern "C" uint32_t send_vlan_bulk(CliContext* ctx, uint8_t* request, uint32_t count, CliRequest* req) {
  uint64_t length = 0;
  if (!wire::sized(wire::req::kHeaderLen, wire::key::kLen, count, UINT32_MAX, &length))
    return TALLIX_E_FAILED;
  wire::put_stats_request_header(request, TALLIX_REQ_GET, 0, count);

  XportRecvOptions opts;
  tallix::client::make_recv_options(&opts, 0, wire::kWaitDefault);
  tallix::handlers::VlanRound round(ctx->xport_handle);
  if (uint32_t rc = round.run(TALLIX_OPC_GET_VLAN_COUNTERS, request, static_cast<uint32_t>(length), &opts);
      rc != 0)
    return rc;

  // A reply without its whole header is no reply at all. Past the header the
  // result comes first: a failed request carries no records to look at.
  const wire::ByteView reply = round.reply();
  uint32_t result = 0;
  uint32_t reply_count = 0;
  if (!reply.has(0, wire::reply::kHeaderLen)) return TALLIX_E_FAILED;
  reply.u32(wire::reply::kResultOff, &result);
  reply.u32(wire::reply::kCountOff, &reply_count);
  if (result != 0) {
    std::printf("vlan bulk error: %s\n", errcode_to_str(result));
    return result;
  }

  // Record i answers request entry i. Only whole records that the reply both
  // counts and holds are read.
  const uint64_t held = (reply.size() - wire::reply::kHeaderLen) / wire::rec::kLen;
  uint32_t whole = count;
  if (reply_count < whole) whole = reply_count;
  if (held < whole) whole = static_cast<uint32_t>(held);
  for (uint32_t i = 0; i < whole; ++i) {
    const wire::ByteView record = reply.sub(wire::reply::record_off(i), wire::rec::kLen);
    uint32_t record_result = 0;
    uint32_t vlan = 0;
    record.u32(wire::rec::kResultOff, &record_result);
    record.u32(wire::rec::kKeyIdOff, &vlan);
    if (record_result != 0)
      std::printf("VLAN %i not found in current VLAN database\n", static_cast<int>(vlan));
    else
      tallix::handlers::print_vlan_record(req, record);
  }
  if (whole < count) {
    std::printf("vlan bulk reply short: %u of %u VLANs returned\n", whole, count);
    return TALLIX_E_FAILED;
  }
  return 0;
}
