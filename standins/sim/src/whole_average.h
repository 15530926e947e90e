// An average as a record carries it: rounded to the nearest whole number,
// halves away from zero (what llround gives), for averages within
// [0, 9.2e18], where the traffic model keeps them.
//
// There, adding the double just under one half and truncating rounds
// exactly so: a fraction below one half never carries into the next whole
// number (the sum is exact or rounds back below it), one of a half or more
// does, and above 2^52, where every double is whole, the addition rounds
// back to the value itself. One add and one conversion, no branch and no
// library call. That needs the sum rounded to a double: where sums are kept
// wider (the x87 of 32-bit x86 hosts), the fraction left over is compared
// with one half instead.
#ifndef TALLIX_SIM_WHOLE_AVERAGE_H
#define TALLIX_SIM_WHOLE_AVERAGE_H

#include <cfloat>
#include <cstdint>

namespace tallix::sim {

inline constexpr double kJustBelowHalf = 0.49999999999999994;  // 0.5 - 2^-54

inline uint64_t whole_average(double v) {
#if FLT_EVAL_METHOD == 0
  return static_cast<uint64_t>(static_cast<int64_t>(v + kJustBelowHalf));
#else
  const int64_t whole = static_cast<int64_t>(v);
  return static_cast<uint64_t>(whole) + (v - static_cast<double>(whole) >= 0.5 ? 1 : 0);
#endif
}

}  // namespace tallix::sim

#endif
