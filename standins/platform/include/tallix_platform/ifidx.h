/// @file
/// The stand-in interface-index service: which if_index values are ports of
/// the chassis, their 8-bit type code, name and speed.
///
/// Encoding of an if_index: bits 31-24 the type code, bits 23-16 the slot
/// (line card, or 0 for logical interfaces), bits 15-0 the port number.
/// Ethernet 1/5 is 0x1A010005, port-channel 7 is 0x22000007.
///
/// A range [first, last] holds the ports whose if_index lies in it, in
/// if_index order. Lookups are binary searches over a sorted table.
///
/// Lookups and ifidx_set_ports may run on several threads at once: a lookup
/// sees the table before or after a replacement, never half of it. The test
/// hooks are for one test at a time.
#ifndef TALLIX_PLATFORM_IFIDX_H
#define TALLIX_PLATFORM_IFIDX_H

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::platform {

inline constexpr uint8_t kIfTypeEthernet = 0x1A;  ///< type code of an Ethernet port
inline constexpr uint8_t kIfTypePortChannel = 0x22;  ///< type code of a port-channel

inline constexpr uint32_t kIfidxErrNotFound = 0x40A00001u;  ///< result code: no such port
inline constexpr uint32_t kIfidxErrBadArgument =
    0x40A00002u;  ///< result code: a bad argument (a null out-pointer)

/// The if_index of a port: type code, slot (0 for logical interfaces), port.
constexpr uint32_t make_if_index(uint8_t type, uint8_t slot, uint16_t port) {
  return (uint32_t{type} << 24) | (uint32_t{slot} << 16) | port;
}

/// A port's state as the switch's port manager keeps it: administrative
/// (shut down or not), its link (plugged in or not), and operational (up
/// only when both are, and for a port-channel while any member is up).
struct PortState {
  uint32_t if_index = 0;  ///< the port
  bool admin_up = true;  ///< not shut down
  bool connected = true;  ///< the link is plugged in
  bool oper_up = true;  ///< operationally up
  bool changed = false;  ///< in the answer to a change: this request changed it
  uint64_t last_change_ns = 0;  ///< service time of the last operational change (0: none since the start)
  int64_t last_change_unix_ns = 0;  ///< wall time of it (the service's start when none)
  uint64_t oper_changes = 0;  ///< operational changes since the service started
};

/// One port of the chassis.
struct PortInfo {
  uint32_t if_index = 0;  ///< 0x1A010005: Ethernet1/5
  uint8_t type = 0;  ///< the if_index's type code
  std::string name;  ///< "Ethernet1/5", "port-channel7"
  uint64_t speed_bps = 0;  ///< line rate
};

/// Replaces the chassis table (sorted and deduplicated by if_index here).
void ifidx_set_ports(std::vector<PortInfo> ports);
/// A copy of the chassis table, in if_index order.
std::vector<PortInfo> ifidx_ports();
/// The port with `if_index`, if the chassis has it.
std::optional<PortInfo> ifidx_find(uint32_t if_index);
/// Case-insensitive exact name match.
std::optional<PortInfo> ifidx_find_name(std::string_view name);

// ---- test hooks -------------------------------------------------------------
// A library expands a range list in two passes and trusts the service to
// answer the same both times; these hooks make it answer otherwise.

/// The service's calls, for the hooks: ifidx_range_port_count, ifidx_range_port_at, ifidx_type_get.
enum class IfidxCall { kPortCount, kPortAt, kTypeGet };

/// From now on `call` fails with `code` once `after` further calls of it have
/// been let through, until ifidx_clear_faults. A failing call writes nothing.
void ifidx_fail_call(IfidxCall call, uint32_t code, unsigned after = 0);
/// Once `after` further calls of ifidx_range_port_count and
/// ifidx_range_port_at (together, failed ones included) have been made, the
/// table is replaced by `ports` (as ifidx_set_ports does), so that a second
/// pass over the same ranges finds other ports than the first.
void ifidx_swap_ports_after(unsigned after, std::vector<PortInfo> ports);
/// Calls of `call` made since the last ifidx_clear_faults, failed ones included.
unsigned ifidx_call_count(IfidxCall call);
/// Drops every armed failure and swap and zeroes the call counts; the table stays.
void ifidx_clear_faults();

}  // namespace tallix::platform

#endif
