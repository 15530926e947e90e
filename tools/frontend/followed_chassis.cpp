#include "tallix_frontend/followed_chassis.h"

#include <cerrno>

#include "tallix_frontend/chassis_ports.h"

namespace tallix::frontend {

namespace {

bool same_ports(const std::vector<platform::PortInfo>& a, const std::vector<platform::PortInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].if_index != b[i].if_index || a[i].name != b[i].name || a[i].speed_bps != b[i].speed_bps)
      return false;
  return true;
}

// Whether every port the states name is in the table (both in if_index
// order). A port of the table that the states leave out is not a sign: a
// port manager may not follow every port.
bool states_within(const std::vector<platform::PortInfo>& ports, const std::vector<IfidxPortState>& states) {
  auto p = ports.begin();
  for (const IfidxPortState& st : states) {
    while (p != ports.end() && p->if_index < st.if_index) ++p;
    if (p == ports.end() || p->if_index != st.if_index) return false;
  }
  return true;
}

}  // namespace

bool FollowedChassis::ready(uint32_t handle, std::string* error) {
  return link_ == nullptr || link_->ready(handle, error);
}

void FollowedChassis::forget() {
  if (link_ != nullptr) link_->forget_chassis();
  run_ns_.reset();
}

std::string FollowedChassis::stale_after(const std::vector<platform::PortInfo>& used,
                                         const AttemptSeen& seen) {
  if (seen.rc != 0) return "a call failed";
  if (!seen.records_match) return "the service answered for other ports";
  if (seen.stamp && run_ns_ && seen.stamp->run_ns != *run_ns_) return "the service restarted";
  if (seen.states != nullptr && !states_within(used, *seen.states))
    return "the switch lists a port the table lacks";
  if (!same_ports(used, chassis_ports())) return "the port table changed";
  return "";
}

bool FollowedChassis::attempt(uint32_t handle, const Attempt& run, std::string* error) {
  std::string stale;
  for (int round = 0; round < 2; ++round) {
    if (!ready(handle, error)) return false;
    const std::vector<platform::PortInfo> ports = chassis_ports();
    const AttemptSeen seen = run(ports);
    stale = stale_after(ports, seen);
    if (stale.empty()) {
      if (seen.stamp) run_ns_ = seen.stamp->run_ns;
      return true;
    }
    forget();
    // A failed call stands as the attempt's outcome when it ran out of its
    // wait (the next attempt learns the table: a switch that does not
    // answer is not asked again now), when it came in the second attempt,
    // or when the table learned anew is the one it was made with (the
    // call failed for a reason of its own).
    if (seen.rc != 0) {
      if (seen.rc == ETIMEDOUT || round > 0) return true;
      std::string why;
      if (!ready(handle, &why)) return true;
      ++relearned_;
      if (same_ports(ports, chassis_ports())) return true;
    } else if (round == 0) {
      ++relearned_;
    }
  }
  *error = "the port table changed during the scrape (" + stale + ")";
  return false;
}

}  // namespace tallix::frontend
