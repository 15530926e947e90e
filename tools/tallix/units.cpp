/*
 * Turns counts, speeds and shares into short text; the functions are independent of each other and
 * keep no state.
 */
#include "units.h"

#include <cinttypes>
#include <cstdio>

namespace tallix::shell {

std::string human(uint64_t value) {
  if (value < 1000) return std::to_string(value);
  static const char kSuffix[] = "kMGTPE";
  // Scale in long double so that values near 2^64 round without wrapping.
  long double v = static_cast<long double>(value);
  // value >= 1000: at least one step of 1000.
  v /= 1000.0L;
  int unit = 0;
  // The bound is 999.5, not 1000, because "%.0Lf" would round 999.7 up to "1000k": 999999 becomes
  // 999.999, is divided once more and prints as "1.00M".
  while (v >= 999.5L && unit < 5) {
    v /= 1000.0L;
    ++unit;
  }
  char buf[32];
  // The limits sit where rounding would add a digit: 9996 is 9.996 here, so it prints as "10.0k",
  // not "10.00k".
  if (v < 9.995L)
    std::snprintf(buf, sizeof buf, "%.2Lf%c", v, kSuffix[unit]);
  else if (v < 99.95L)
    std::snprintf(buf, sizeof buf, "%.1Lf%c", v, kSuffix[unit]);
  else
    std::snprintf(buf, sizeof buf, "%.0Lf%c", v, kSuffix[unit]);
  return buf;
}

std::string human_speed(uint64_t bps) {
  static const struct {
    uint64_t unit;
    char suffix;
  } kUnits[] = {{1000000000000ull, 'T'}, {1000000000ull, 'G'}, {1000000ull, 'M'}, {1000ull, 'k'}};
  // Largest unit first, so the first that fits wins: 2500000000 skips T and prints as "2.5G".
  for (const auto& u : kUnits) {
    if (bps < u.unit) continue;
    char buf[32];
    if (bps % u.unit == 0)
      std::snprintf(buf, sizeof buf, "%" PRIu64 "%c", bps / u.unit, u.suffix);
    else
      std::snprintf(buf, sizeof buf, "%.1f%c", static_cast<double>(bps) / static_cast<double>(u.unit),
                    u.suffix);
    return buf;
  }
  return std::to_string(bps);
}

std::string percent(uint64_t part, uint64_t whole) {
  if (whole == 0) return "-";
  char buf[32];
  // Floating point keeps part * 100 from wrapping at 64 bits.
  std::snprintf(buf, sizeof buf, "%.1Lf%%",
                static_cast<long double>(part) * 100.0L / static_cast<long double>(whole));
  return buf;
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace tallix::shell
