// Port states and how a change carries to the traffic.
#include "port_manager.h"

#include <algorithm>

#include "histories.h"
#include "state.h"

namespace tallix::sim {

namespace {

// The operational state of every port from the admin states and links.
std::vector<bool> derive(const State& s) {
  // Two passes: the first settles each port from its own admin state and link, the second replaces
  // the value of every port-channel that has members.
  const auto& intfs = s.chassis.interfaces;
  std::vector<bool> up(intfs.size());
  for (size_t k = 0; k < intfs.size(); ++k) {
    const platform::PortState& st = s.ports[k];
    bool channel_down = false;
    // `channels_of` holds positions, not interface ids, so they index `ports` directly; one
    // channel that is shut down is enough to hold its member down.
    for (uint32_t pc : s.channels_of[k]) channel_down = channel_down || !s.ports[pc].admin_up;
    up[k] = st.admin_up && st.connected && !channel_down;
  }
  // Runs after the first pass because a channel reads its members' results from `up`. With members
  // {down, up} and the channel not shut down, it is up; its own link plays no part.
  for (size_t k = 0; k < intfs.size(); ++k) {
    if (intfs[k].members.empty()) continue;
    bool any = false;
    for (uint32_t m : intfs[k].members) {
      // A member id that matches no interface gives npos and counts as down.
      const size_t at = s.traffic.intf_index(m);
      any = any || (at != TrafficModel::npos && up[at]);
    }
    up[k] = s.ports[k].admin_up && any;
  }
  return up;
}

}  // namespace

void start_ports(State& s) {
  const auto& intfs = s.chassis.interfaces;
  s.ports.assign(intfs.size(), platform::PortState{});
  s.channels_of.assign(intfs.size(), {});
  // Wall time at which the uptime began: a start at 1000 s with 60 s of uptime gives 940 s, in
  // nanoseconds.
  const int64_t start_unix_ns = s.started_wall_sec * 1'000'000'000 + s.started_wall_nsec -
                                static_cast<int64_t>(s.config.uptime_at_start_ns);
  for (size_t k = 0; k < intfs.size(); ++k) {
    platform::PortState& st = s.ports[k];
    st.if_index = intfs[k].if_index;
    st.admin_up = intfs[k].admin_up;
    st.connected = intfs[k].connected;
    st.last_change_unix_ns = start_unix_ns;
    // Turns the channels' member lists into each member's list of channels, which derive() reads,
    // so this must be finished first.
    for (uint32_t m : intfs[k].members)
      if (size_t at = s.traffic.intf_index(m); at != TrafficModel::npos)
        s.channels_of[at].push_back(static_cast<uint32_t>(k));
  }
  const std::vector<bool> up = derive(s);
  for (size_t k = 0; k < intfs.size(); ++k) {
    s.ports[k].oper_up = up[k];
    // A starting state is not a change: nothing is counted or logged.
    if (!up[k]) s.traffic.set_running(s.traffic.intf_at(k), false);
  }
}

std::vector<platform::PortState> set_ports(State& s, PortSetting what, bool up,
                                           const std::vector<size_t>& positions) {
  // A named port is changed when its setting was not `up` already, or when
  // its operational state moves (a port-channel's with its members).
  std::vector<bool> changed(s.ports.size());
  // The old setting is compared before it is overwritten, so a position given twice would lose its
  // mark.
  for (size_t at : positions) {
    bool& setting = what == PortSetting::kAdmin ? s.ports[at].admin_up : s.ports[at].connected;
    changed[at] = setting != up;
    setting = up;
  }
  // Derived once, after the whole batch is set: a channel whose two members both go down records
  // one change.
  const std::vector<bool> oper = derive(s);
  int64_t sec = 0;
  uint32_t nsec = 0;
  wall_now(&sec, &nsec);
  const uint64_t now = s.now_ns();
  // Walks all ports, not just the named ones, since shutting a channel also moves its members.
  for (size_t k = 0; k < oper.size(); ++k) {
    platform::PortState& st = s.ports[k];
    if (st.oper_up == oper[k]) continue;
    changed[k] = true;
    st.oper_up = oper[k];
    st.last_change_ns = now;
    st.last_change_unix_ns = sec * 1'000'000'000 + nsec;
    ++st.oper_changes;
    s.traffic.set_running(s.traffic.intf_at(k), oper[k]);
    s.sysev.add(now, port_state_line(s.chassis.interfaces[k].name, st));
  }
  std::vector<platform::PortState> out;
  out.reserve(positions.size());
  // Answers in the order of `positions`; `changed` is set on the copy, not in the kept state.
  for (size_t at : positions) {
    out.push_back(s.ports[at]);
    out.back().changed = changed[at];
  }
  return out;
}

std::string port_state_line(const std::string& name, const platform::PortState& st) {
  return name + ": admin " + (st.admin_up ? "up" : "down") + ", oper " + (st.oper_up ? "up" : "down") +
         ", link " + (st.connected ? "connected" : "unplugged");
}

}  // namespace tallix::sim
