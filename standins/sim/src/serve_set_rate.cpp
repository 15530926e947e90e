// 0x7809: sets the sampling rate of the listed ports. The rate is the
// interval of sampling slot 0 in seconds; slots 1 and 2 run at 2 and 10
// times it, and each slot's averages follow the traffic over its own
// interval. Rate 0 restores the default of 30 s; above 3600 s is refused.
// All or nothing, like the clear.
#include <cstdio>

#include "handlers.h"
#include "wire/messages.h"

namespace tallix::sim {

Outcome serve_set_rate(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t mark = 0, spare = 0, mark2 = 0, rate = 0, count = 0;
  uint32_t err = 0;
  if (!in.u32(wire::rate_req::kMarkOff, &mark) || !in.u32(wire::rate_req::kSpareOff, &spare) ||
      !in.u32(wire::rate_req::kMark2Off, &mark2) || !in.u32(wire::rate_req::kRateOff, &rate) ||
      !in.u32(wire::rate_req::kCountOff, &count) || mark != wire::kMark || spare != 0 ||
      mark2 != wire::kMark || count == 0) {
    err = kErrInvalid;
  } else if (count > kMaxEntries) {
    err = kErrTooBig;
  } else {
    uint64_t expected = 0;
    if (!wire::sized(wire::rate_req::kHeaderLen, wire::key::kLen, count, UINT32_MAX, &expected) ||
        expected != in.size())
      err = kErrInvalid;
  }
  if (err != 0) {
    write_set_rate_reply(reply, 0, 0, err);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  const uint32_t applied = rate == 0 ? kDefaultRate : rate;
  char line[128];
  if (applied > kMaxRate) {
    write_set_rate_reply(reply, 0, rate, kErrInvalid);
    std::snprintf(line, sizeof line, "set-rate refused: rate %u is above %u", rate, kMaxRate);
    s.sysev.add(now, line);
    return {true, kErrInvalid, false};
  }
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t type = 0, id = 0;
    (void)in.u32(wire::rate_req::entry_off(k) + wire::key::kTypeOff, &type);
    (void)in.u32(wire::rate_req::entry_off(k) + wire::key::kIdOff, &id);
    if (type != TALLIX_KEY_INTF || s.traffic.intf(id) == nullptr) {
      err = type == TALLIX_KEY_INTF ? kErrNotFound : kErrInvalid;
      write_set_rate_reply(reply, 0, rate, err);
      std::snprintf(line, sizeof line, "set-rate refused: entry %u (type %u, id 0x%08x) is not an interface",
                    k, type, id);
      s.sysev.add(now, line);
      return {true, err, false};
    }
  }
  uint32_t first = 0;
  for (uint32_t k = 0; k < count; ++k) {
    uint32_t id = 0;
    (void)in.u32(wire::rate_req::entry_off(k) + wire::key::kIdOff, &id);
    if (k == 0) first = id;
    s.traffic.set_sampling_rate(s.traffic.intf(id), applied);
  }
  ++s.rate_changes;
  write_set_rate_reply(reply, count, applied, 0);
  std::snprintf(line, sizeof line, "sampling rate %u s (slots %u/%u/%u s) on %u port%s, first %s", applied,
                applied, 2 * applied, 10 * applied, count, count == 1 ? "" : "s",
                s.chassis.find(first)->name.c_str());
  s.sysev.add(now, line);
  return {};
}

}  // namespace tallix::sim
