// A flow's packets per step, worked without a 128-bit integer: every case
// whose product or sum passes 64 bits takes the wide path.
#include <gtest/gtest.h>

#include <cstdint>

#include "sim/src/packet_credit.h"

namespace {

using tallix::sim::kPacketCredit;
using tallix::sim::whole_packets;

constexpr uint64_t kMax = ~uint64_t{0};

struct Case {
  const char* name;
  uint64_t credit, pps_milli, dt_ns;
  uint64_t packets, credit_after;
};

TEST(PacketCreditTest, WholePacketsAndTheRestMatchTheExactQuotient) {
  const Case cases[] = {
      {"one packet per second for a second", 0, 1000, 1'000'000'000, 1, 0},
      {"credit completes a packet", kPacketCredit - 1, 1, 1, 1, 0},
      {"only the sum passes 64 bits", 10, 1, kMax - 5, 18'446'744, 73'709'551'620},
      {"line rate over a year's clock jump", 0, 15'000'000'000, 30'000'000'000'000'000, 450'000'000'000'000, 0},
      {"uneven wide product", 123'456'789, (uint64_t{1} << 63) + 12345, (uint64_t{1} << 40) + 7,
       10'141'204'801'890'412'389u, 702'777'511'588},
      {"largest inputs, the count wraps as counters do", kPacketCredit - 1, kMax, kMax,
       1'359'701'234'411'342'816u, 284'349'108'224},
  };
  for (const Case& c : cases) {
    uint64_t credit = c.credit;
    EXPECT_EQ(whole_packets(credit, c.pps_milli, c.dt_ns), c.packets) << c.name;
    EXPECT_EQ(credit, c.credit_after) << c.name;
  }
}

TEST(PacketCreditTest, SplittingAStepCountsTheSamePackets) {
  // A clock jump worked at once and the same jump in uneven pieces, some
  // wide and some narrow: the credit carries every fraction over.
  const uint64_t pps_milli = 14'880'952'380;  // 10G of 64-byte frames, per 1000 s
  const uint64_t pieces[] = {1, 999'999'999, 3'000'000'000'000'000'000u, 7, 123'456'789'012'345};
  uint64_t whole = 0, total_dt = 0;
  for (uint64_t dt : pieces) total_dt += dt;
  uint64_t credit_at_once = 0;
  whole = whole_packets(credit_at_once, pps_milli, total_dt);

  uint64_t credit = 0, sum = 0;
  for (uint64_t dt : pieces) sum += whole_packets(credit, pps_milli, dt);
  EXPECT_EQ(sum, whole);
  EXPECT_EQ(credit, credit_at_once);
  EXPECT_LT(credit, kPacketCredit);
}

}  // namespace
