// How a simulated switch is set up.
#ifndef TALLIX_SIM_CONFIG_H
#define TALLIX_SIM_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

namespace tallix::sim {

struct SimConfig {
  std::string chassis_file;  // empty: the default chassis
  bool manual_clock = false;  // true: time moves only by advance()
  uint64_t seed = 1;  // shapes every port's and VLAN's traffic
  // Event-history instances served besides service 399 (the command words
  // of the event-history commands that address this service).
  std::vector<uint32_t> history_services;
};

}  // namespace tallix::sim

#endif
