// Calls against a daemon that takes requests and never answers (stopped
// with SIGSTOP after its first exchange): every call returns within its one
// wait plus a small margin, whatever it does before its receive (learning
// the port table again after a timeout, connecting) and whatever failed
// before it, and a run of calls in one wait scope costs one wait.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "socket_daemon.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"
#include "time_scale.h"

using namespace tallix::test;
namespace p = tallix::platform;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kHandle = 1;
constexpr auto kUnit = 20ms;  // wait 10 is 200 ms, wait 50 is 1 s
// What a call may take beyond its wait: closing its connection and waking
// up, on a machine shared with other tests.
constexpr auto kMargin = scaled(std::chrono::milliseconds(250));

constexpr uint32_t eth(uint32_t slot, uint32_t port) { return 0x1A000000u | slot << 16 | port; }

// An IfIndexRangeList of up to three ranges.
struct Ranges {
  uint16_t count;  // as IfIndexRangeList's, with its ranges at offset 4
  uint16_t pad;
  IfIndexRange range[3];
  const IfIndexRangeList* list() const { return reinterpret_cast<const IfIndexRangeList*>(this); }
};
const Ranges kOnePort{1, 0, {{eth(1, 1), eth(1, 1)}}};
// 24 ports in three ranges: three lookups, and the wait of 50.
const Ranges kThreeRanges{3, 0, {{eth(1, 1), eth(1, 8)}, {eth(1, 9), eth(1, 16)}, {eth(2, 1), eth(2, 8)}}};

uint32_t get(const Ranges& r) {
  CounterList* list = nullptr;
  const uint32_t rc = tallix_get_intf_counters(kHandle, r.list(), &list, 0);
  tallix_lib_free(list);
  return rc;
}

struct HungCase {
  const char* name;
  uint32_t wait;  // in wait units
  std::function<uint32_t()> call;
};
void PrintTo(const HungCase& c, std::ostream* os) { *os << c.name; }

class HungDaemonTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.running());
    p::xport_reset();
    p::xport_set_wait_unit(kUnit);
    // The first exchange works (and learns the port table) ...
    ASSERT_EQ(get(kOnePort), 0u);
    // ... then the daemon takes requests and answers none.
    daemon_.pause();
  }
  void TearDown() override {
    daemon_.resume();
    p::xport_reset();
    EXPECT_EQ(p::xport_undropped_messages(), 0u);
    EXPECT_TRUE(daemon_.stop());
  }
  SocketDaemon daemon_;
};

class HungDaemon : public HungDaemonTest, public ::testing::WithParamInterface<HungCase> {};

TEST_P(HungDaemon, EveryCallReturnsWithinItsWait) {
  const HungCase& c = GetParam();
  const auto wait = kUnit * c.wait;
  // The first call's receive runs out; the second finds the connection
  // lost, learns the port table again (once, not once per lookup) and
  // connects anew: the same one wait.
  for (int round = 0; round < 2; ++round) {
    const auto begin = Clock::now();
    EXPECT_NE(c.call(), 0u) << "round " << round;
    const auto took = Clock::now() - begin;
    EXPECT_LE(took, wait + kMargin) << "round " << round << ": "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
                                    << " ms against a wait of "
                                    << std::chrono::duration_cast<std::chrono::milliseconds>(wait).count();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, HungDaemon,
    ::testing::Values(
        HungCase{"get_one_interface", 10, [] { return get(kOnePort); }},
        HungCase{"get_three_ranges", 50, [] { return get(kThreeRanges); }},
        HungCase{"clear", 50, [] { return tallix_clear_intf_counters_v2(kHandle, kThreeRanges.list(), 0); }},
        HungCase{"clear_all", 50, [] { return tallix_clear_all_intf_counters(kHandle); }},
        HungCase{"set_rate", 50, [] { return tallix_set_port_rate(kHandle, kThreeRanges.list(), 30); }},
        HungCase{"vlan_get", 50,
                 [] {
                   const uint32_t ids[2] = {10, 11};
                   CounterList* list = nullptr;
                   const uint32_t rc = tallix_get_vlan_counters(kHandle, ids, 2, &list, 0);
                   tallix_lib_free(list);
                   return rc;
                 }},
        HungCase{"walk_step", 50,
                 [] {
                   CounterList* list = nullptr;
                   const uint32_t rc = tallix_get_next_vlan_counters(kHandle, 0, &list, 0);
                   tallix_lib_free(list);
                   return rc;
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// Many calls in one wait scope (as a scrape or a poll makes them): once one
// timed out, the rest look for their replies once and do not wait.
TEST_F(HungDaemonTest, ARunOfCallsInOneScopeCostsOneWait) {
  const auto begin = Clock::now();
  {
    const p::XportWaitScope one_wait;
    for (int i = 0; i < 6; ++i) EXPECT_NE(get(kThreeRanges), 0u);
  }
  EXPECT_LE(Clock::now() - begin, kUnit * 50 + kMargin);
  // Outside the scope each call waits again.
  const auto alone = Clock::now();
  EXPECT_NE(get(kOnePort), 0u);
  EXPECT_GE(Clock::now() - alone, kUnit * 10 - 20ms);
}

}  // namespace
