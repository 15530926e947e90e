// The chassis' ports for the programs, from the platform's C port list (with
// the socket transport, the daemon's ports, learned on first use).
#ifndef TALLIX_FRONTEND_CHASSIS_PORTS_H
#define TALLIX_FRONTEND_CHASSIS_PORTS_H

#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::frontend {

// Every port, in if_index order.
std::vector<platform::PortInfo> chassis_ports();

}  // namespace tallix::frontend

#endif
