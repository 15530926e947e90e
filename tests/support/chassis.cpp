/*
 * Builds port tables and range lists for interface tests. The port helpers compose if_index values
 * and PortInfo records, ChassisScope installs such a table in the interface-index service, and
 * expand reads ports back through that service.
 */
#include "chassis.h"

#include <gtest/gtest.h>

#include <string>

#include "tallix/platform.h"

namespace tallix::test {

namespace p = tallix::platform;

std::vector<uint32_t> expand(uint32_t first, uint32_t last) {
  uint32_t n = 0;
  EXPECT_EQ(ifidx_range_port_count(first, last, &n), 0u);
  std::vector<uint32_t> out;
  for (uint32_t j = 0; j < n; ++j) {
    uint32_t v = 0;
    EXPECT_EQ(ifidx_range_port_at(first, last, &v, j), 0u);
    out.push_back(v);
  }
  return out;
}

uint32_t eth(uint8_t slot, uint16_t port) { return p::make_if_index(p::kIfTypeEthernet, slot, port); }
uint32_t port_channel(uint16_t n) { return p::make_if_index(p::kIfTypePortChannel, 0, n); }

std::vector<p::PortInfo> ethernet_ports(uint8_t slot, uint16_t first, uint16_t last) {
  std::vector<p::PortInfo> ports;
  // A 32-bit counter lets the loop end even with `last` at 65535, where a uint16_t would wrap to
  // 0.
  for (uint32_t n = first; n <= last; ++n)
    ports.push_back(p::PortInfo{eth(slot, static_cast<uint16_t>(n)), p::kIfTypeEthernet,
                                "Ethernet" + std::to_string(slot) + "/" + std::to_string(n),
                                10'000'000'000ull});
  return ports;
}

ChassisScope::ChassisScope(std::vector<p::PortInfo> ports) {
  p::ifidx_clear_faults();
  p::ifidx_set_ports(std::move(ports));
}

// Leaves an empty table, not the earlier one, so an outer scope would lose its ports.
ChassisScope::~ChassisScope() {
  p::ifidx_clear_faults();
  p::ifidx_set_ports({});
}

Ranges::Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges)
    : words_(1 + 2 * ranges.size(), 0) {
  // One word for the count and two per range: two ranges take 5 words.
  auto* list = reinterpret_cast<IfIndexRangeList*>(words_.data());
  list->count = static_cast<uint16_t>(ranges.size());
  size_t i = 0;
  for (const auto& r : ranges) {
    list->range[i].first_if_index = r.first;
    list->range[i].last_if_index = r.second;
    ++i;
  }
}

const IfIndexRangeList* Ranges::get() const {
  return reinterpret_cast<const IfIndexRangeList*>(words_.data());
}

}  // namespace tallix::test
