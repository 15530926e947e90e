// Attribute ids of the command arguments that the handlers read, and the
// command words that select what a diagnostics command does. Shared by the
// handlers and by whatever builds their commands (the operator shell).
//
// The top byte of an id says how the framework renders the value: 0x15 a
// 64-bit counter, anything else a 32-bit number.
#ifndef TALLIX_WIRE_CLI_ATTRS_H
#define TALLIX_WIRE_CLI_ATTRS_H

#include <cstdint>

namespace tallix::attr {

// interface commands
inline constexpr uint32_t kClearAllInterfaces = 0x0165003Eu;  // keyword, presence only
inline constexpr uint32_t kClearInterface = 0x0C65003Du;  // u32 if_index
inline constexpr uint32_t kRateInterface = 0x0C65003Fu;  // u32 if_index
inline constexpr uint32_t kRate = 0x14650040u;  // u32 rate

// VLAN commands
inline constexpr uint32_t kVlanRangeList = 0x13030004u;  // VlanRangeList, host byte order

// VLAN view lines, in the order they are printed
inline constexpr uint32_t kVlanId = 0x14658002u;
inline constexpr uint32_t kVlanCounterLines[20] = {
    0x1565800Cu, 0x1565800Du, 0x1565800Eu, 0x1565800Fu, 0x15658010u, 0x15658011u, 0x15658012u,
    0x15658013u, 0x15658014u, 0x15658015u, 0x15658016u, 0x15658017u, 0x15658018u, 0x15658019u,
    0x1565801Cu, 0x1565801Du, 0x1565801Au, 0x1565801Bu, 0x1565801Eu, 0x1565801Fu};

// diagnostics commands
inline constexpr uint32_t kDumpId = 0x40100001u;  // u32, the dump's selector value
inline constexpr uint32_t kParamKindValue = 2;  // parameter kind that sets the memstats flag

}  // namespace tallix::attr

namespace tallix::cmdword {

inline constexpr uint32_t kFsmLog = 2;  // the one word the fsm-log dump accepts
inline constexpr uint32_t kDebugBrief = 2;  // debug print-out, mode 1
inline constexpr uint32_t kDebugAll = 3;  // debug print-out, mode 3
inline constexpr uint32_t kDebugById = 4;  // debug print-out, mode 2 with an id (0 without)
inline constexpr uint32_t kHistoryService = 399;  // event histories of service 399

}  // namespace tallix::cmdword

#endif
