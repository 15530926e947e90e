// A chassis table for the stand-in interface-index service and the range
// lists that name its ports, for tests of the interface operations.
#ifndef TALLIX_TESTS_SUPPORT_CHASSIS_H
#define TALLIX_TESTS_SUPPORT_CHASSIS_H

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "tallix/client.h"
#include "tallix_platform/ifidx.h"

namespace tallix::test {

// if_index of Ethernet slot/port and of port-channel n.
uint32_t eth(uint8_t slot, uint16_t port);
uint32_t port_channel(uint16_t n);

// Ethernet ports slot/first .. slot/last.
std::vector<platform::PortInfo> ethernet_ports(uint8_t slot, uint16_t first, uint16_t last);

// Installs a table for the life of the scope, with every interface-index
// hook cleared on the way in and out.
class ChassisScope {
 public:
  explicit ChassisScope(std::vector<platform::PortInfo> ports);
  ~ChassisScope();
  ChassisScope(const ChassisScope&) = delete;
  ChassisScope& operator=(const ChassisScope&) = delete;
};

// The ports of [first, last] as the interface-index service lists them
// (port count, then each port in turn); every call is expected to succeed.
std::vector<uint32_t> expand(uint32_t first, uint32_t last);

// An IfIndexRangeList of the given inclusive ranges.
class Ranges {
 public:
  Ranges(std::initializer_list<std::pair<uint32_t, uint32_t>> ranges);
  // One range holding just this interface.
  static Ranges one(uint32_t if_index) { return Ranges({{if_index, if_index}}); }
  const IfIndexRangeList* get() const;

 private:
  std::vector<uint32_t> words_;  // count (u16, padded), then the pairs
};

}  // namespace tallix::test

#endif
