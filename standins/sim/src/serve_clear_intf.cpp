// 0x7807: clears the listed interfaces. All or nothing: a request naming an
// interface the chassis lacks clears nothing and answers kErrNotFound with
// that entry in the record. Otherwise the reply's record is the first
// interface's, as it reads after the clear.
#include <cstdio>

#include "handlers.h"
#include "records.h"
#include "wire/messages.h"

namespace tallix::sim {

Outcome serve_clear_intf(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  CounterRequest cr;
  if (uint32_t err = decode_counter_request(req, &cr); err != 0) {
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  if (cr.req_type != TALLIX_REQ_CLEAR || cr.count == 0) {
    const uint32_t err = cr.count == 0 ? kErrInvalid : kErrNotSupported;
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  reply->assign(wire::kClearReplyLen, 0);
  for (uint32_t k = 0; k < cr.count; ++k) {
    const uint32_t type = cr.key_type(k), id = cr.key_id(k);
    if (type != TALLIX_KEY_INTF || s.traffic.intf(id) == nullptr) {
      const uint32_t err = type == TALLIX_KEY_INTF ? kErrNotFound : kErrInvalid;
      write_reply_header(reply->data(), err, 0, 0, 1, cr.req_type, cr.count, now);
      write_missing_record(reply->data() + wire::reply::record_off(0), type, id, err);
      char line[96];
      std::snprintf(line, sizeof line, "clear refused: entry %u (type %u, id 0x%08x) is not an interface", k,
                    type, id);
      s.sysev.add(now, line);
      return {true, err, false};
    }
  }
  int64_t sec;
  uint32_t nsec;
  wall_now(&sec, &nsec);
  for (uint32_t k = 0; k < cr.count; ++k)
    s.traffic.clear(s.traffic.intf(cr.key_id(k)), static_cast<int32_t>(sec), nsec);
  ++s.clears;
  const uint32_t first = cr.key_id(0);
  write_reply_header(reply->data(), 0, 0, 0, 1, cr.req_type, cr.count, now);
  write_intf_record(reply->data() + wire::reply::record_off(0), s.traffic, *s.traffic.intf(first),
                    View::kOperator, s.stamp(now), 0);
  char line[128];
  std::snprintf(line, sizeof line, "cleared counters of %u interface%s, first %s (flag %u)", cr.count,
                cr.count == 1 ? "" : "s", s.chassis.find(first)->name.c_str(), cr.flag);
  s.sysev.add(now, line);
  return {};
}

}  // namespace tallix::sim
