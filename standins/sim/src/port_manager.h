// The switch's port manager: each port's administrative state, its link,
// and the operational state that follows from them, with the time of the
// last operational change and how many there were. A port that is down
// counts no traffic.
//
// Operational state: an Ethernet port is up when it is not shut down, its
// link is plugged in, and no port-channel it belongs to is shut down; a
// port-channel with members is up when it is not shut down and any member
// is up (one without members when it is not shut down).
#ifndef TALLIX_SIM_PORT_MANAGER_H
#define TALLIX_SIM_PORT_MANAGER_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::sim {

struct State;

enum class PortSetting : uint32_t { kAdmin = 1, kLink = 2 };

// The states the chassis starts with; ports that start down count nothing
// from the start. Called once, as the state is made.
void start_ports(State& s);

// Sets the admin state or the link of the ports at `positions` (positions
// in the chassis's interface order, each once) to `up`; every port whose operational
// state changed is stamped with the service's time and the wall time.
// Returns the named ports' states after it, each marked when this changed it
// (its setting, or its operational state).
std::vector<platform::PortState> set_ports(State& s, PortSetting what, bool up,
                                           const std::vector<size_t>& positions);

// One line of a port's state: "Ethernet1/5: admin down, oper down, link
// connected".
std::string port_state_line(const std::string& name, const platform::PortState& st);

}  // namespace tallix::sim

#endif
