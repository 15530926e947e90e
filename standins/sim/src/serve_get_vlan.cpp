// 0x7803: VLAN counters. A get (request type 1) answers every listed VLAN
// in entry order, with a per-record result for a VLAN the table lacks. A
// get-next (type 2, one entry) answers the first VLAN after the entry's
// key_id and names that VLAN in next_key_id, from which the next get-next
// of the walk continues; on the table's last VLAN walk_status says
// TALLIX_E_NO_MORE, and past the end the result does, with no record.
#include "handlers.h"
#include "records.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace {

Outcome get_next(State& s, const CounterRequest& cr, View view, uint64_t now, Bytes* reply) {
  if (cr.count != 1 || cr.key_type(0) != TALLIX_KEY_VLAN) {
    error_reply(TALLIX_OPC_GET_VLAN_COUNTERS, kErrInvalid, reply);
    return {true, kErrInvalid, true};
  }
  const uint32_t after = cr.key_id(0);
  const auto vlan = after < UINT32_MAX ? s.chassis.vlan_at_or_after(after + 1) : std::nullopt;
  if (!vlan) {
    reply->assign(wire::reply::kHeaderLen, 0);
    write_reply_header(reply->data(), TALLIX_E_NO_MORE, TALLIX_E_NO_MORE, 0, 0, cr.req_type, 1, now);
    return {true, TALLIX_E_NO_MORE, false};
  }
  const bool last = !s.chassis.vlan_at_or_after(*vlan + 1);
  reply->for_overwrite(wire::reply::record_off(1));
  write_reply_header(reply->data(), 0, last ? TALLIX_E_NO_MORE : 0, *vlan, 1, cr.req_type, 1, now);
  write_vlan_record(reply->data() + wire::reply::record_off(0), s.traffic, *s.traffic.vlan(*vlan), view,
                    s.stamp(now), 0);
  return {};
}

}  // namespace

Outcome serve_get_vlan(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  CounterRequest cr;
  if (uint32_t err = decode_counter_request(req, &cr); err != 0) {
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  const View view = cr.flag == 1 ? View::kSnmp : View::kOperator;
  if (cr.req_type == TALLIX_REQ_GET_NEXT) return get_next(s, cr, view, now, reply);
  if (cr.req_type != TALLIX_REQ_GET || cr.count == 0) {
    const uint32_t err = cr.count == 0 ? kErrInvalid : kErrNotSupported;
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  // The header and every record are written in full.
  reply->for_overwrite(wire::reply::record_off(cr.count));
  write_reply_header(reply->data(), 0, 0, 0, cr.count, cr.req_type, cr.count, now);
  for (uint32_t k = 0; k < cr.count; ++k) {
    uint8_t* rec = reply->data() + wire::reply::record_off(k);
    const uint32_t type = cr.key_type(k), id = cr.key_id(k);
    const CounterSet* c = type == TALLIX_KEY_VLAN ? s.traffic.vlan(id) : nullptr;
    if (c == nullptr)
      write_missing_record(rec, type, id, type == TALLIX_KEY_VLAN ? kErrNotFound : kErrInvalid);
    else
      write_vlan_record(rec, s.traffic, *c, view, s.stamp(now), k);
  }
  return {};
}

}  // namespace tallix::sim
