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
//   6 set ports     u32 what (1 admin state, 2 link) | u32 up (0 down, 1 up) |
//                   u32 n | n x u32 if_index   (reply text: the ports' state
//                   entries after the change, port_directory.h; all or
//                   nothing: an unknown port answers 2, a link of a
//                   port-channel 22, and nothing changes)
//   7 port states   (reply text: every port's state entry)
// Reply: u32 status (0 or an errno) | u32 text_len | text.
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

inline constexpr uint32_t kOpcControl = 0x7AF0u;
enum ControlCommand : uint32_t {
  kCtlAdvance = 1,
  kCtlSetFault = 2,
  kCtlClearFaults = 3,
  kCtlChassis = 4,
  kCtlPorts = 5,
  kCtlSetPorts = 6,
  kCtlPortStates = 7
};

// Client side, through xport_* with the caller's transport handle. Each
// returns 0 or an errno (of the transport, or the switch's status).
int control_advance(uint32_t handle, std::chrono::nanoseconds dt);
int control_set_fault(uint32_t handle, const Fault& fault);
int control_clear_faults(uint32_t handle);
// Shuts down or enables (what 1), or unplugs or plugs in (what 2), the
// ports `if_indexes`; their states after it in *after. On a refusal the
// switch's reason in *why.
int control_set_ports(uint32_t handle, uint32_t what, bool up, const std::vector<uint32_t>& if_indexes,
                      std::vector<platform::PortState>* after, std::string* why = nullptr);
// Every port's state now.
int control_port_states(uint32_t handle, std::vector<platform::PortState>* out);
// Fetches the switch's chassis and registers it with the interface-index
// stand-in of this process, so that the library's range expansion sees the
// same ports as the switch.
int control_register_chassis(uint32_t handle, Chassis* out = nullptr);

}  // namespace tallix::sim

#endif
