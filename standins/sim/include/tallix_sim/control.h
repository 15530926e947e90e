// The simulated switch's control messages: what tests and demonstrations
// use to drive a switch they do not share memory with (the daemon), over
// the same transport as the counter requests, at node 0xFE000000, service 399.
//
// Request: u32 command, then its arguments (big-endian):
//   1 advance       u64 nanoseconds
//   2 set fault     u32 kind | u32 value | u32 count | u32 opcode   (faults.h)
//   3 clear faults
//   4 chassis       (reply text: the chassis in chassis-file form)
//   5 ports         (reply text: the port directory the interface-index
//                    stand-in learns its table from, tallix_platform/port_directory.h)
// Reply: u32 status (0 or an errno) | u32 text_len | text.
#ifndef TALLIX_SIM_CONTROL_H
#define TALLIX_SIM_CONTROL_H

#include <chrono>
#include <cstdint>

#include "tallix_sim/chassis.h"
#include "tallix_sim/faults.h"

namespace tallix::sim {

inline constexpr uint32_t kOpcControl = 0x7AF0u;
enum ControlCommand : uint32_t {
  kCtlAdvance = 1,
  kCtlSetFault = 2,
  kCtlClearFaults = 3,
  kCtlChassis = 4,
  kCtlPorts = 5
};

// Client side, through xport_* with the caller's transport handle. Each
// returns 0 or an errno (of the transport, or the switch's status).
int control_advance(uint32_t handle, std::chrono::nanoseconds dt);
int control_set_fault(uint32_t handle, const Fault& fault);
int control_clear_faults(uint32_t handle);
// Fetches the switch's chassis and registers it with the interface-index
// stand-in of this process, so that the library's range expansion sees the
// same ports as the switch.
int control_register_chassis(uint32_t handle, Chassis* out = nullptr);

}  // namespace tallix::sim

#endif
