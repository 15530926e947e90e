// The daily curve and the bursts, as tables of factors and their sums.
#include "traffic_profile.h"

#include <cmath>

namespace tallix::sim {

namespace {

struct Mix {  // splitmix64
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
};

}  // namespace

TrafficProfile::TrafficProfile(TrafficShape shape, uint64_t seed) : flat_(shape == TrafficShape::kFlat) {
  if (flat_) return;
  Mix mix{seed ^ 0x5DEECE66Dull};
  // The curve: 0.95 on average, from 0.45 in the small hours to 1.45 at
  // the busiest, at a time of day the seed chooses.
  const double one = double(1u << kFactorBits);
  constexpr double kTau = 6.283185307179586;
  for (unsigned m = 0; m < kMinutes; ++m) {
    const double f = 0.95 + 0.5 * std::sin(kTau * m / kMinutes);
    day_factor_[m] = static_cast<uint32_t>(std::lround(f * one));
    // 60 s is 2^11 * 29296875 ns: each minute's sum is exact.
    day_sum_[m + 1] = day_sum_[m] + uint64_t{day_factor_[m]} * (kMinuteNs >> kFactorBits);
  }
  day_phase_ = (mix.next() % kMinutes) * kMinuteNs;
  // Bursts: about one step in 16 starts one, 1 to 4 steps long, adding 0.3
  // to 0.8 of the nominal rate.
  for (unsigned k = 0; k < kBurstSteps;) {
    if (mix.next() % 16 != 0) {
      burst_factor_[k++] = 0;
      continue;
    }
    const unsigned len = 1 + static_cast<unsigned>(mix.next() % 4);
    const auto add = static_cast<uint32_t>(one * (0.3 + 0.5 * double(mix.next() % 1000) / 1000.0));
    for (unsigned j = 0; j < len && k < kBurstSteps; ++j) burst_factor_[k++] = add;
  }
  for (unsigned k = 0; k < kBurstSteps; ++k)
    burst_sum_[k + 1] = burst_sum_[k] + (uint64_t{burst_factor_[k]} << (kBurstBits - kFactorBits));
  for (unsigned g = 0; g < kGroups; ++g) burst_phase_[g] = (mix.next() % kBurstSteps) << kBurstBits;
}

uint64_t TrafficProfile::day(uint64_t u) const {
  const uint64_t in_day = u % kDayNs;
  const auto m = static_cast<unsigned>(in_day / kMinuteNs);
  const uint64_t off = in_day % kMinuteNs;
  return (u / kDayNs) * day_sum_[kMinutes] + day_sum_[m] + ((uint64_t{day_factor_[m]} * off) >> kFactorBits);
}

uint64_t TrafficProfile::burst(uint64_t u) const {
  const auto k = static_cast<unsigned>((u >> kBurstBits) % kBurstSteps);
  const uint64_t off = u & ((uint64_t{1} << kBurstBits) - 1);
  return (u >> kBurstBits) / kBurstSteps * burst_sum_[kBurstSteps] + burst_sum_[k] +
         ((uint64_t{burst_factor_[k]} * off) >> kFactorBits);
}

uint64_t TrafficProfile::flow_ns(unsigned group, uint64_t t_ns) const {
  if (flat_) return t_ns;
  const uint64_t b = burst_phase_[group % kGroups];
  return day(t_ns + day_phase_) - day(day_phase_) + burst(t_ns + b) - burst(b);
}

}  // namespace tallix::sim
