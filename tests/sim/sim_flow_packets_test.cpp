// A flow's packets as a function of time, in both forms of the wide
// product (a 128-bit integer where the compiler has one, 64-bit halves
// where it does not, as on 32-bit hosts).
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/src/flow_packets.h"

namespace {

using tallix::sim::kOnePacket;
using tallix::sim::packets_in;
using tallix::sim::per_ns_of;
using tallix::sim::packets_detail::packets_in_halves;

constexpr uint64_t kMax = ~uint64_t{0};

TEST(FlowPacketsTest, WholePacketsMatchTheExactProduct) {
  const struct {
    const char* name;
    uint64_t per_ns, t_ns, packets;
  } cases[] = {
      {"one packet per ns for a microsecond", kOnePacket, 1000, 1000},
      {"just under a packet", kOnePacket - 1, 1, 0},
      {"half a packet per ns over 3 ns", kOnePacket / 2, 3, 1},
      {"the product passes 64 bits", uint64_t{1} << 40, uint64_t{1} << 30, uint64_t{1} << 22},
      {"10G of 64-byte frames over a year", 41'882'853'030'400, 30'000'000'000'000'000,
       4'463'933'546'048'792},
      {"uneven wide product", (uint64_t{1} << 63) + 12345, (uint64_t{1} << 40) + 7, 36'028'797'019'193'392},
      {"largest inputs, the count wraps as counters do", kMax, kMax, 18'446'744'073'709'420'544u},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(packets_in(c.per_ns, c.t_ns), c.packets) << c.name;
    EXPECT_EQ(packets_in_halves(c.per_ns, c.t_ns), c.packets) << c.name;
  }
}

TEST(FlowPacketsTest, TheHalvesAgreeWithTheNativeProductOnMixedInputs) {
  // Inputs of every width, from a fixed generator: the form a 32-bit host
  // runs must give what the 128-bit form gives.
  uint64_t s = 0x243F6A8885A308D3ull;
  auto next = [&s] {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    const uint64_t per_ns = next() >> (next() % 64), t = next() >> (next() % 64);
    ASSERT_EQ(packets_in(per_ns, t), packets_in_halves(per_ns, t)) << per_ns << " * " << t;
  }
}

TEST(FlowPacketsTest, CountsNeverGoBackAndSplitTimeAddsUp) {
  // Later never counts fewer, and the packets of [0, a) and [a, b) add up
  // to those of [0, b) to within the one packet a split can straddle.
  const uint64_t per_ns = per_ns_of(14'880'952.38);  // 10G of 64-byte frames
  uint64_t t = 0, last = 0;
  for (uint64_t dt : {uint64_t{1}, uint64_t{999'999'999}, uint64_t{7}, uint64_t{123'456'789'012'345},
                      uint64_t{3'000'000'000'000'000}, uint64_t{1}}) {
    const uint64_t before = packets_in(per_ns, t);
    t += dt;
    const uint64_t now = packets_in(per_ns, t);
    EXPECT_GE(now, last);
    const double expected =
        static_cast<double>(per_ns) * static_cast<double>(dt) / static_cast<double>(kOnePacket);
    EXPECT_NEAR(static_cast<double>(now - before), expected, 1.0 + expected * 1e-12) << dt;
    last = now;
  }
}

TEST(FlowPacketsTest, RatesInFixedPointCountWhatTheyCarry) {
  // Over a second a rate counts its packets per second to within one: the
  // fixed point rounds to 2^-48 of a packet per ns.
  for (double pps : {0.0, 1.0, 3.7, 1'000.0, 14'880'952.38, 3.125e9}) {
    const double counted = static_cast<double>(packets_in(per_ns_of(pps), 1'000'000'000));
    EXPECT_NEAR(counted, pps, 1.0) << pps;
  }
  EXPECT_EQ(per_ns_of(-5.0), 0u);
  EXPECT_EQ(per_ns_of(1e30), kMax);
}

}  // namespace
