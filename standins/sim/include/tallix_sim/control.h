// The simulated switch's control messages: what tests and demonstrations
// use to drive a switch they do not share memory with (the daemon), over
// the same transport as the counter requests, at node 0xFE000000, service 399.
//
// The requests' bytes are the wire's (wire/control_messages.h).
#ifndef TALLIX_SIM_CONTROL_H
#define TALLIX_SIM_CONTROL_H

#include <chrono>
#include <cstdint>

#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/faults.h"

namespace tallix::sim {

// Client side, through xport_* with the caller's transport handle. Each
// returns 0 or an errno (of the transport, or the switch's status).
int control_advance(uint32_t handle, std::chrono::nanoseconds dt);
int control_set_fault(uint32_t handle, const Fault& fault);
int control_clear_faults(uint32_t handle);
// Ports' states and their changes are the platform's operations
// (tallix_platform/port_directory.h, ports.h), which the programs use.
// Fetches the switch's chassis and registers it with the interface-index
// stand-in of this process, so that the library's range expansion sees the
// same ports as the switch.
int control_register_chassis(uint32_t handle, Chassis* out = nullptr);

}  // namespace tallix::sim

#endif
