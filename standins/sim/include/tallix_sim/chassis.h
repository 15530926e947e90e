// The simulated chassis: its interfaces (Ethernet ports of the line cards
// and port-channels) and its VLAN table.
//
// Chassis file, one statement a line, '#' starts a comment:
//   ethernet SLOT FIRST[-LAST] SPEED     ports SLOT/FIRST..SLOT/LAST at SPEED
//   port-channel N [SLOT/PORT ...]       port-channel N and its members
//   vlan ID[-ID] ...                     VLANs of the table
//   shutdown PORT ...                    ports that start administratively down
//   unplugged PORT ...                   Ethernet ports whose link starts not connected
//   description PORT TEXT                a port's description: the rest of the
//                                        line ('#' included), its ends' blanks
//                                        left out; at most 64 printable ASCII
//                                        characters (PORT: one port)
// PORT is SLOT/FIRST[-LAST] (Ethernet ports) or poN / port-channelN.
// SPEED is a number with a unit: 10G, 25G, 100G, 400G, 1G, 100M. A
// port-channel's speed is the sum of its members' (10G without members).
// Slots 1-32, ports 1-4096, port-channels 1-4096, VLANs 1-4094, at most
// kMaxInterfaces interfaces.
#ifndef TALLIX_SIM_CHASSIS_H
#define TALLIX_SIM_CHASSIS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallix::sim {

inline constexpr size_t kMaxInterfaces = 16000;  // a get of every one still fits one request frame

struct Interface {
  uint32_t if_index = 0;
  uint8_t type = 0;  // 0x1A Ethernet, 0x22 port-channel
  uint8_t slot = 0;
  uint16_t port = 0;
  std::string name;  // "Ethernet1/5", "port-channel7"
  uint64_t speed_bps = 0;
  std::vector<uint32_t> members;  // port-channels: member if_index values
  bool admin_up = true;  // the state it starts in: not shut down
  bool connected = true;  // Ethernet ports: its link starts plugged in
  std::string description;  // the operator's label; empty: none
};

struct Chassis {
  std::vector<Interface> interfaces;  // sorted by if_index
  std::vector<uint32_t> vlans;  // sorted, unique

  const Interface* find(uint32_t if_index) const;
  bool has_vlan(uint32_t vlan) const;
  // The first VLAN of the table whose id is at least `from`.
  std::optional<uint32_t> vlan_at_or_after(uint32_t from) const;
  // The chassis as chassis-file text (parse_chassis reads it back).
  std::string to_text() const;
};

// Two line cards of 48 Ethernet ports (1-16 at 10G, 17-40 at 25G, 41-48 at
// 100G), port-channels 1-4, VLANs 1, 10-20, 100-199 and 4000-4094.
Chassis default_chassis();

// Parses chassis-file text. On failure returns false with "line N: why" in *error.
bool parse_chassis(const std::string& text, Chassis* out, std::string* error);
// A chassis file is a regular file of at most kMaxChassisFileBytes; the
// reader reads no more than that and one byte, whatever the path names
// (a device, a pipe or a directory is refused before anything is read).
inline constexpr size_t kMaxChassisFileBytes = 1u << 20;
bool load_chassis_file(const std::string& path, Chassis* out, std::string* error);
// Reads the file's text under the same rules; false with *error set.
bool read_chassis_file(const std::string& path, std::string* text, std::string* error);

// Installs the interfaces in the interface-index stand-in, so that names,
// if_index values, types and speeds agree everywhere.
void register_chassis(const Chassis& chassis);

}  // namespace tallix::sim

#endif
