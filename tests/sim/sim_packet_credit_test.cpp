// A flow's packets per step: whole packets and the carried fraction, in
// both forms of the wide product (a 128-bit integer where the compiler has
// one, 64-bit halves where it does not, as on 32-bit hosts).
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/src/packet_credit.h"

namespace {

using tallix::sim::kOnePacket;
using tallix::sim::per_ns_of;
using tallix::sim::whole_packets;
using tallix::sim::credit_detail::whole_packets_halves;

constexpr uint64_t kMax = ~uint64_t{0};

struct Case {
  const char* name;
  uint64_t credit, per_ns, dt_ns;
  uint64_t packets, credit_after;
};

TEST(PacketCreditTest, WholePacketsAndTheRestMatchTheExactProduct) {
  const Case cases[] = {
      {"one packet per ns for a microsecond", 0, kOnePacket, 1000, 1000, 0},
      {"credit completes a packet", kOnePacket - 1, 1, 1, 1, 0},
      {"half a packet per ns, the half carried", 0, kOnePacket / 2, 3, 1, kOnePacket / 2},
      {"only the product passes 64 bits", 0, uint64_t{1} << 40, uint64_t{1} << 30, uint64_t{1} << 22, 0},
      {"10G of 64-byte frames over a year's clock jump", 5, 41'882'853'030'400, 30'000'000'000'000'000,
       4'463'933'546'048'792, 218'870'157'672'453},
      {"uneven wide product", 123'456'789, (uint64_t{1} << 63) + 12345, (uint64_t{1} << 40) + 7,
       36'028'797'019'193'392, 62'672'286'326'436},
      {"largest inputs, the count wraps as counters do", kOnePacket - 1, kMax, kMax, 18'446'744'073'709'420'545u, 0},
  };
  for (const Case& c : cases) {
    uint64_t credit = c.credit, halves_credit = c.credit;
    EXPECT_EQ(whole_packets(credit, c.per_ns, c.dt_ns), c.packets) << c.name;
    EXPECT_EQ(credit, c.credit_after) << c.name;
    EXPECT_EQ(whole_packets_halves(halves_credit, c.per_ns, c.dt_ns), c.packets) << c.name;
    EXPECT_EQ(halves_credit, c.credit_after) << c.name;
  }
}

TEST(PacketCreditTest, TheHalvesAgreeWithTheNativeProductOnMixedInputs) {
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
    const uint64_t per_ns = next() >> (next() % 64), dt = next() >> (next() % 64);
    const uint64_t credit = next() & (kOnePacket - 1);
    uint64_t a = credit, b = credit;
    const uint64_t pa = whole_packets(a, per_ns, dt), pb = whole_packets_halves(b, per_ns, dt);
    ASSERT_EQ(pa, pb) << per_ns << " * " << dt << " + " << credit;
    ASSERT_EQ(a, b) << per_ns << " * " << dt << " + " << credit;
    ASSERT_LT(a, kOnePacket);
  }
}

TEST(PacketCreditTest, SplittingAStepCountsTheSamePackets) {
  // A clock jump worked at once and the same jump in uneven pieces, some
  // wide and some narrow: the credit carries every fraction over.
  const uint64_t per_ns = per_ns_of(14'880'952.38);  // 10G of 64-byte frames
  const uint64_t pieces[] = {1, 999'999'999, 3'000'000'000'000'000'000u, 7, 123'456'789'012'345};
  uint64_t total_dt = 0;
  for (uint64_t dt : pieces) total_dt += dt;
  uint64_t credit_at_once = 0;
  const uint64_t whole = whole_packets(credit_at_once, per_ns, total_dt);

  uint64_t credit = 0, sum = 0;
  for (uint64_t dt : pieces) sum += whole_packets(credit, per_ns, dt);
  EXPECT_EQ(sum, whole);
  EXPECT_EQ(credit, credit_at_once);
  EXPECT_LT(credit, kOnePacket);
}

TEST(PacketCreditTest, RatesInFixedPointCountWhatTheyCarry) {
  // Over a second a rate counts its packets per second to within one: the
  // fixed point rounds to 2^-48 of a packet per ns.
  for (double pps : {0.0, 1.0, 3.7, 1'000.0, 14'880'952.38, 3.125e9}) {
    uint64_t credit = 0;
    const double counted = static_cast<double>(whole_packets(credit, per_ns_of(pps), 1'000'000'000));
    EXPECT_NEAR(counted, pps, 1.0) << pps;
  }
  EXPECT_EQ(per_ns_of(-5.0), 0u);
}

}  // namespace
