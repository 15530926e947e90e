// How a simulated switch is set up.
#ifndef TALLIX_SIM_CONFIG_H
#define TALLIX_SIM_CONFIG_H

#include <cstdint>
#include <string>
#include <vector>

namespace tallix::sim {

// How the traffic moves over time: flat (every flow at its own constant
// rate, what tests that pin counters use) or live (a daily curve with
// bursts: what a demonstration shows; traffic_profile.h).
enum class TrafficShape : uint8_t { kFlat, kLive };

struct SimConfig {
  std::string chassis_file;  // empty: the default chassis
  bool manual_clock = false;  // true: time moves only by advance()
  uint64_t seed = 1;  // shapes every port's and VLAN's traffic
  TrafficShape traffic = TrafficShape::kFlat;
  // How long the service has been up when it starts: its clock starts
  // there, with the traffic of that time already counted (a demonstration
  // that starts at zero looks dead).
  uint64_t uptime_at_start_ns = 0;
  // Event-history instances served besides service 399 (the command words
  // of the event-history commands that address this service).
  std::vector<uint32_t> history_services;
};

// How long a switch for people to look at has been up when it starts.
inline constexpr uint64_t kLivelyUptimeNs = 6ull * 3600 * 1'000'000'000;

// A switch for people to look at, unless its clock is manual (what tests
// that pin counters use): live traffic, and kLivelyUptimeNs of it already
// counted. `flat` keeps the traffic flat and the start at zero.
inline void make_lively(SimConfig* c, bool flat = false) {
  if (c->manual_clock || flat) return;
  c->traffic = TrafficShape::kLive;
  c->uptime_at_start_ns = kLivelyUptimeNs;
}

}  // namespace tallix::sim

#endif
