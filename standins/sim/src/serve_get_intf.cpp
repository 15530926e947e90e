// 0x7805: the counters of the listed interfaces, one record per entry in
// entry order; an entry that is not an interface of the chassis gets a
// record with its own result.
#include "handlers.h"
#include "records.h"
#include "wire/messages.h"

namespace tallix::sim {

Outcome serve_get_intf(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  CounterRequest cr;
  if (uint32_t err = decode_counter_request(req, &cr); err != 0) {
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  if (cr.req_type != TALLIX_REQ_GET || cr.count == 0) {
    const uint32_t err = cr.count == 0 ? kErrInvalid : kErrNotSupported;
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  const View view = cr.flag == 1 ? View::kSnmp : View::kOperator;
  // The header and every record are written in full.
  reply->for_overwrite(wire::reply::record_off(cr.count));
  write_reply_header(reply->data(), 0, 0, 0, cr.count, cr.req_type, cr.count, now);
  for (uint32_t k = 0; k < cr.count; ++k) {
    uint8_t* rec = reply->data() + wire::reply::record_off(k);
    const uint32_t type = cr.key_type(k), id = cr.key_id(k);
    // The traffic model keeps its interfaces in the chassis's order.
    const size_t at = type == TALLIX_KEY_INTF ? s.traffic.intf_index(id) : TrafficModel::npos;
    if (at == TrafficModel::npos || at >= s.chassis.interfaces.size())
      write_missing_record(rec, type, id, type == TALLIX_KEY_INTF ? kErrNotFound : kErrInvalid);
    else
      write_intf_record(rec, s.traffic, *s.traffic.intf_at(at), view, s.stamp(now), k);
  }
  return {};
}

}  // namespace tallix::sim
