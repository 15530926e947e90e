// How busy the simulated network is over time. Every flow's rate is scaled
// by a factor that follows the clock: a slow daily curve (quiet at night,
// busy by day) plus short bursts, the bursts in a few groups of objects
// with phases of their own so that not every port bursts at once.
//
// A flow counts its nominal rate times its flow time: the integral of the
// factor from the service's start, in ns. The factor is piecewise constant
// (the curve by the minute, the bursts by 2^31 ns, about 2.1 s), so the
// integral is a table look-up, a multiply and a shift: nothing
// transcendental per record, and every value follows from the seed and
// the clock alone, so a manual clock reads the same on every run.
//
// The flat shape has a factor of 1: flow time is the clock.
#ifndef TALLIX_SIM_TRAFFIC_PROFILE_H
#define TALLIX_SIM_TRAFFIC_PROFILE_H

#include <array>
#include <cstdint>

#include "tallix_sim/config.h"

namespace tallix::sim {

class TrafficProfile {
 public:
  static constexpr unsigned kGroups = 8;

  TrafficProfile(TrafficShape shape, uint64_t seed);

  // The flow time of an object of group `group` at service time t_ns.
  // Never smaller for a later t; at most 2.25 t.
  uint64_t flow_ns(unsigned group, uint64_t t_ns) const;

  bool flat() const { return flat_; }

 private:
  static constexpr unsigned kFactorBits = 11;  // factors in units of 1/2048
  static constexpr uint64_t kMinuteNs = 60'000'000'000ull;
  static constexpr unsigned kMinutes = 1440;
  static constexpr uint64_t kDayNs = kMinuteNs * kMinutes;
  static constexpr unsigned kBurstBits = 31;  // a burst step of 2^31 ns
  static constexpr unsigned kBurstSteps = 512;

  uint64_t day(uint64_t u) const;
  uint64_t burst(uint64_t u) const;

  bool flat_ = true;
  uint64_t day_phase_ = 0;
  std::array<uint64_t, kGroups> burst_phase_{};
  std::array<uint32_t, kMinutes> day_factor_{};
  std::array<uint64_t, kMinutes + 1> day_sum_{};  // flow time at the start of each minute
  std::array<uint32_t, kBurstSteps> burst_factor_{};
  std::array<uint64_t, kBurstSteps + 1> burst_sum_{};
};

}  // namespace tallix::sim

#endif
