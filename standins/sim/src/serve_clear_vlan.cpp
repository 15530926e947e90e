// 0x780A: clears listed VLANs (scope 1) or all of them (scope 2). The
// request is the 12-byte header, count entries and one trailing zero entry.
// Listed VLANs that the table lacks are passed over, as an operator's range
// may well span ids that are not configured: the answer is 0 once what
// exists of the list is cleared, also for a request that names none of them
// (a range is sent in requests of 200 ids, and one of them may fall wholly
// between configured VLANs).
#include <cstdio>

#include "handlers.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace vc = wire::vlan_clear;

Outcome serve_clear_vlan(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t scope = 0, mark = 0, count = 0;
  uint32_t err = 0;
  if (!in.u32(vc::kScopeOff, &scope) || !in.u32(vc::kMarkOff, &mark) || !in.u32(vc::kCountOff, &count) ||
      mark != wire::kMark || (scope != TALLIX_VLAN_CLEAR_LISTED && scope != TALLIX_VLAN_CLEAR_ALL) ||
      (scope == TALLIX_VLAN_CLEAR_ALL && count != 0) || (scope == TALLIX_VLAN_CLEAR_LISTED && count == 0)) {
    err = kErrInvalid;
  } else if (count > vc::kMaxEntries) {
    err = kErrTooBig;
  } else if (in.size() != vc::message_len(count)) {
    err = kErrInvalid;
  }
  if (err != 0) {
    write_vlan_clear_reply(reply, scope, 0, err);
    return {true, err, true};
  }
  const uint64_t now = s.now_ns();
  int64_t sec;
  uint32_t nsec;
  wall_now(&sec, &nsec);
  uint32_t cleared = 0;
  if (scope == TALLIX_VLAN_CLEAR_ALL) {
    for (CounterSet& c : s.traffic.vlans()) s.traffic.clear(&c, static_cast<int32_t>(sec), nsec);
    cleared = static_cast<uint32_t>(s.traffic.vlans().size());
  } else {
    for (uint32_t k = 0; k < count; ++k) {
      uint32_t id = 0;
      (void)in.u32(vc::entry_off(k) + vc::kEntryVlanOff, &id);
      if (CounterSet* c = s.traffic.vlan(id)) {
        s.traffic.clear(c, static_cast<int32_t>(sec), nsec);
        ++cleared;
      }
    }
  }
  char line[96];
  ++s.clears;
  write_vlan_clear_reply(reply, scope, cleared, 0);
  std::snprintf(line, sizeof line, "cleared counters of %u VLAN%s%s", cleared, cleared == 1 ? "" : "s",
                scope == TALLIX_VLAN_CLEAR_ALL ? " (all)" : "");
  s.sysev.add(now, line);
  return {};
}

}  // namespace tallix::sim
