// The chassis model: look-ups, the default chassis, and its registration
// with the interface-index stand-in.
#include <algorithm>
#include <cstdio>

#include "tallix_platform/ifidx.h"
#include "tallix_sim/chassis.h"

namespace tallix::sim {

// This is a binary search, so it relies on interfaces being sorted by if_index, as parse_chassis
// leaves them. The result points into the vector and dangles once interfaces is changed or the
// chassis is gone; an unknown index gives null.
const Interface* Chassis::find(uint32_t if_index) const {
  auto it = std::lower_bound(interfaces.begin(), interfaces.end(), if_index,
                             [](const Interface& i, uint32_t v) { return i.if_index < v; });
  return it != interfaces.end() && it->if_index == if_index ? &*it : nullptr;
}

bool Chassis::has_vlan(uint32_t vlan) const { return std::binary_search(vlans.begin(), vlans.end(), vlan); }

// Needs vlans in ascending order. With VLANs 1 and 10-20, from = 2 gives 10 and from = 21 gives
// nothing, so asking again with the last result plus one walks them all.
std::optional<uint32_t> Chassis::vlan_at_or_after(uint32_t from) const {
  auto it = std::lower_bound(vlans.begin(), vlans.end(), from);
  if (it == vlans.end()) return std::nullopt;
  return *it;
}

namespace {

// Falls back to M because the parser's speed() takes no decimals: 25,000,000,000 becomes "25G",
// but 2,500,000,000 becomes "2500M".
std::string speed_text(uint64_t bps) {
  char buf[32];
  if (bps % 1'000'000'000ull == 0)
    std::snprintf(buf, sizeof buf, "%lluG", static_cast<unsigned long long>(bps / 1'000'000'000ull));
  else
    std::snprintf(buf, sizeof buf, "%lluM", static_cast<unsigned long long>(bps / 1'000'000ull));
  return buf;
}

}  // namespace

// Writes the statements that parse_chassis reads, which is how control_register_chassis rebuilds a
// chassis. A port-channel's speed is left out, since the parser derives it from the members.
std::string Chassis::to_text() const {
  std::string out;
  char line[96];
  for (const Interface& i : interfaces) {
    if (i.type != platform::kIfTypeEthernet) continue;
    std::snprintf(line, sizeof line, "ethernet %u %u %s\n", i.slot, i.port, speed_text(i.speed_bps).c_str());
    out += line;
  }
  for (const Interface& i : interfaces) {
    if (i.type != platform::kIfTypePortChannel) continue;
    std::snprintf(line, sizeof line, "port-channel %u", i.port);
    out += line;
    for (uint32_t m : i.members) {
      // A member is an interface index with the slot in bits 16-23 and the port in the low 16
      // bits, so low bits of 0x01002F print as 1/47.
      std::snprintf(line, sizeof line, " %u/%u", (m >> 16) & 0xFF, m & 0xFFFF);
      out += line;
    }
    out += '\n';
  }
  for (const Interface& i : interfaces) {
    if (i.admin_up && i.connected) continue;
    if (i.type == platform::kIfTypePortChannel)
      std::snprintf(line, sizeof line, "po%u", i.port);
    else
      std::snprintf(line, sizeof line, "%u/%u", i.slot, i.port);
    if (!i.admin_up) out += std::string("shutdown ") + line + "\n";
    if (!i.connected) out += std::string("unplugged ") + line + "\n";
  }
  for (const Interface& i : interfaces) {
    if (i.description.empty()) continue;
    if (i.type == platform::kIfTypePortChannel)
      std::snprintf(line, sizeof line, "po%u", i.port);
    else
      std::snprintf(line, sizeof line, "%u/%u", i.slot, i.port);
    // Only the port word goes through the 96-byte buffer; the description is appended as a string,
    // so its length does not cut it.
    out += std::string("description ") + line + " " + i.description + "\n";
  }
  // VLANs as ranges of consecutive ids.
  for (size_t i = 0; i < vlans.size();) {
    // j moves to the last id of the run that starts at i. For 1, 10, 11, 12 this writes "vlan 1",
    // then "vlan 10-12".
    size_t j = i;
    while (j + 1 < vlans.size() && vlans[j + 1] == vlans[j] + 1) ++j;
    if (j == i)
      std::snprintf(line, sizeof line, "vlan %u\n", vlans[i]);
    else
      std::snprintf(line, sizeof line, "vlan %u-%u\n", vlans[i], vlans[j]);
    out += line;
    i = j + 1;
  }
  return out;
}

Chassis default_chassis() {
  static const char* const kText =
      "ethernet 1 1-16 10G\n"
      "ethernet 1 17-40 25G\n"
      "ethernet 1 41-48 100G\n"
      "ethernet 2 1-16 10G\n"
      "ethernet 2 17-40 25G\n"
      "ethernet 2 41-48 100G\n"
      "port-channel 1 1/47 1/48\n"
      "port-channel 2 2/47 2/48\n"
      "port-channel 3 1/1 1/2 2/1 2/2\n"
      "port-channel 7 1/40 2/40\n"
      "vlan 1 10-20 100-199 4000-4094\n";
  Chassis c;
  std::string error;
  (void)parse_chassis(kText, &c, &error);
  return c;
}

// Only index, type, name and speed are handed over; members, descriptions and the shutdown or
// unplugged states stay in the Chassis.
void register_chassis(const Chassis& chassis) {
  std::vector<platform::PortInfo> ports;
  ports.reserve(chassis.interfaces.size());
  for (const Interface& i : chassis.interfaces)
    ports.push_back(platform::PortInfo{i.if_index, i.type, i.name, i.speed_bps});
  platform::ifidx_set_ports(std::move(ports));
}

}  // namespace tallix::sim
