// 0x7808: clears every interface. The request is the fixed 45 bytes: count
// 1 and one all-zero entry. The reply's record has a zero key and the
// clear's time.
#include <cstdio>
#include <cstring>

#include "handlers.h"
#include "records.h"
#include "wire/messages.h"

namespace tallix::sim {

Outcome serve_clear_all_intf(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  CounterRequest cr;
  uint32_t err = decode_counter_request(req, &cr);
  if (err == 0 &&
      (cr.req_type != TALLIX_REQ_CLEAR || cr.count != 1 || cr.key_type(0) != 0 || cr.key_id(0) != 0))
    err = kErrInvalid;
  if (err != 0) {
    error_reply(req.opcode, err, reply);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  int64_t sec;
  uint32_t nsec;
  wall_now(&sec, &nsec);
  for (CounterSet& c : s.traffic.intfs()) s.traffic.clear(&c, static_cast<int32_t>(sec), nsec);
  ++s.clears;
  reply->assign(wire::kClearReplyLen, 0);
  write_reply_header(reply->data(), 0, 0, 0, 1, cr.req_type, 1, now);
  uint8_t* rec = reply->data() + wire::reply::record_off(0);
  write_missing_record(rec, 0, 0, 0);
  wire::store_u32(rec + wire::rec::kLastClearedSecOff, static_cast<uint32_t>(sec));
  wire::store_u32(rec + wire::rec::kLastClearedNsecOff, nsec);
  wire::store_u64(rec + wire::rec::kValidBitsOff, kValidClearedTime);
  char line[96];
  std::snprintf(line, sizeof line, "cleared counters of all %zu interfaces", s.traffic.intfs().size());
  s.sysev.add(now, line);
  return {};
}

}  // namespace tallix::sim
