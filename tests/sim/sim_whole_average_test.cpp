// Averages rounded to whole numbers as records carry them: halves away from
// zero, exactly as llround, across the range the traffic model keeps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "sim/src/whole_average.h"

namespace {

using tallix::sim::whole_average;

TEST(WholeAverageTest, RoundsHalvesAwayFromZeroWhereAPlainHalfWouldNot) {
  const struct {
    double v;
    uint64_t want;
  } cases[] = {
      {0.0, 0},
      {0.49999999999999994, 0},  // v + 0.5 rounds up to 1 here
      {0.5, 1},
      {1.4999999999999998, 1},
      {2.5, 3},
      {4503599627370495.5, 4503599627370496},  // 2^52 - 0.5
      {4503599627370497.0, 4503599627370497},  // odd above 2^52, where v + 0.5 ties to even
      {9007199254740993.0 + 2, 9007199254740994},
      {9.2e18, 9200000000000000000u},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_average(c.v), c.want) << c.v;
}

TEST(WholeAverageTest, AgreesWithLlroundAroundEveryHalfAndAcrossMagnitudes) {
  // Values of every binade up to 9.2e18, and the doubles on either side of
  // each one's half, from a fixed generator.
  uint64_t s = 0x9E3779B97F4A7C15ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const double scale = std::ldexp(1.0, static_cast<int>(next() % 63));
    const double v = std::floor(static_cast<double>(next() >> 11) / 9007199254740992.0 * scale);
    for (double x : {v, v + 0.5, std::nextafter(v + 0.5, 0.0), std::nextafter(v + 0.5, 1e300), v + 0.25}) {
      if (!(x <= 9.2e18)) continue;
      ASSERT_EQ(whole_average(x), static_cast<uint64_t>(std::llround(x))) << x;
    }
  }
}

}  // namespace
