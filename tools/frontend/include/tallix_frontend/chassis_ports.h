// The chassis' ports for the programs, from the platform's C port list (with
// the socket transport, the daemon's ports, learned on first use).
#ifndef TALLIX_FRONTEND_CHASSIS_PORTS_H
#define TALLIX_FRONTEND_CHASSIS_PORTS_H

#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"
#include "tallix_platform/ports.h"

namespace tallix::frontend {

// Every port, in if_index order.
std::vector<platform::PortInfo> chassis_ports();

// Every port's state now, asked of the switch in one exchange (the C port
// list's ifidx_port_states), in if_index order. 0, or the platform's code
// (an errno of the transport).
uint32_t port_states(std::vector<IfidxPortState>* out);

}  // namespace tallix::frontend

#endif
