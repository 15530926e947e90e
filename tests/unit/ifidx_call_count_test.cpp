// The interface-index stand-in counts every call, whichever thread makes it:
// the counts of threads that have ended stay in the sum, and a clear zeroes
// the calls of every thread.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "chassis.h"
#include "tallix/platform.h"
#include "tallix_platform/ifidx.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

void count_and_look_up(unsigned times) {
  for (unsigned i = 0; i < times; ++i) {
    uint32_t n = 0, v = 0;
    EXPECT_EQ(ifidx_range_port_count(eth(1, 1), eth(1, 4), &n), 0u);
    EXPECT_EQ(ifidx_range_port_at(eth(1, 1), eth(1, 4), &v, 0), 0u);
  }
}

TEST(IfidxCallCount, SumsTheCallsOfEveryThreadAlsoAfterTheyEnded) {
  ChassisScope chassis(ethernet_ports(1, 1, 4));
  p::ifidx_clear_faults();
  count_and_look_up(3);
  {
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(count_and_look_up, 100 + t);
    for (auto& t : threads) t.join();
  }
  // Threads started after others ended take over their counts.
  std::thread late(count_and_look_up, 7);
  late.join();
  const unsigned expected = 3 + 100 + 101 + 102 + 103 + 7;
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), expected);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), expected);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kTypeGet), 0u);

  p::ifidx_clear_faults();
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 0u);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), 0u);
  count_and_look_up(2);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), 2u);
}

}  // namespace
