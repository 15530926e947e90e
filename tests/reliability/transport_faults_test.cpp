// Transport faults end to end, over the socket to the simulated switch's
// daemon: interrupted and failing receives, failed sends, replies that never
// come, and a daemon killed and started again in the middle of a batch or a
// walk. Every call ends with a clean result, nothing hangs, nothing is left
// undropped, and the next exchange works.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "messages.h"
#include "socket_daemon.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/control.h"
#include "vlan_requests.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace sim = tallix::sim;
using std::chrono::milliseconds;

namespace {

constexpr uint32_t kHandle = 1;

struct Counters {
  uint32_t intr, abort, other;
  static Counters now() { return {g_tallix_recv_intr, g_tallix_recv_abort, g_tallix_other_recv_err}; }
};

class TransportFaultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(daemon_.running()) << "tallix-statsd did not come up";
    p::xport_reset();
    p::xport_set_wait_unit(milliseconds(2));  // a wait value of 50 is 100 ms
  }
  void TearDown() override {
    p::xport_reset();
    EXPECT_EQ(p::xport_undropped_messages(), 0u);
    EXPECT_TRUE(daemon_.stop()) << "the daemon did not exit cleanly after the faults";
  }

  // A VLAN query that must work: VLAN 10 is in the switch's table.
  void expect_exchange_works() {
    CounterList* list = nullptr;
    const uint32_t id = 10;
    ASSERT_EQ(tallix_get_vlan_counters(kHandle, &id, 1, &list, 0), 0u);
    ASSERT_NE(list, nullptr);
    const auto* b = reinterpret_cast<const uint8_t*>(list);
    EXPECT_EQ(b[3], 1u);  // count 1
    EXPECT_EQ(b[4 + 7], 10u);  // key_id of the record
    tallix_lib_free(list);
  }

  SocketDaemon daemon_;
};

struct RecvCase {
  const char* name;
  std::vector<int> errs;
  uint32_t result;
  Counters delta;
};
void PrintTo(const RecvCase& c, std::ostream* os) { *os << c.name; }

class RecvFaultTest : public TransportFaultTest, public ::testing::WithParamInterface<RecvCase> {};

TEST_P(RecvFaultTest, ReceiveFaultsEndCleanlyAndTheNextExchangeWorks) {
  const RecvCase& c = GetParam();
  const Counters before = Counters::now();
  p::xport_fail_recvs(c.errs);
  CounterList* list = nullptr;
  const uint32_t ids[2] = {10, 11};
  const uint32_t rc = tallix_get_vlan_counters(kHandle, ids, 2, &list, 0);
  EXPECT_EQ(rc, c.result);
  EXPECT_EQ(list == nullptr, rc != 0);
  tallix_lib_free(list);
  const Counters after = Counters::now();
  EXPECT_EQ(after.intr - before.intr, c.delta.intr);
  EXPECT_EQ(after.abort - before.abort, c.delta.abort);
  EXPECT_EQ(after.other - before.other, c.delta.other);
  expect_exchange_works();
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, RecvFaultTest,
    ::testing::Values(RecvCase{"ThreeInterruptionsThenTheReply", {EINTR, EINTR, EINTR}, 0, {3, 0, 0}},
                      RecvCase{"FourInterruptionsGiveUp", {EINTR, EINTR, EINTR, EINTR}, EINTR, {4, 1, 0}},
                      RecvCase{"InterruptedThenAnotherError", {EINTR, EAGAIN}, EAGAIN, {1, 0, 1}},
                      RecvCase{"ConnectionReset", {ECONNRESET}, ECONNRESET, {0, 0, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TransportFaultTest, FailedSendsGiveTheirFamilysResult) {
  // A get request returns errno; a clear returns what the send returned.
  p::xport_fail_sends(1, EPIPE);
  CounterList* list = nullptr;
  EXPECT_EQ(tallix_get_next_vlan_counters(kHandle, 0, &list, 0), static_cast<uint32_t>(EPIPE));
  EXPECT_EQ(list, nullptr);
  p::xport_fail_sends(1, EPIPE);
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), static_cast<uint32_t>(-1));
  expect_exchange_works();
}

TEST_F(TransportFaultTest, RepliesThatNeverComeAreEndedByTheWait) {
  // The daemon takes the requests and never answers: each receive ends when
  // its wait is over, with ETIMEDOUT for the counter receiver and
  // TALLIX_E_FAILED for the fixed-size one.
  daemon_.pause();
  const Counters before = Counters::now();
  const auto start = std::chrono::steady_clock::now();
  CounterList* list = nullptr;
  const uint32_t id = 10;
  EXPECT_EQ(tallix_get_vlan_counters(kHandle, &id, 1, &list, 0), static_cast<uint32_t>(ETIMEDOUT));
  EXPECT_EQ(list, nullptr);
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), TALLIX_E_FAILED);
  p::CliCommand walk(kHandle);
  walk.set_sink([](std::string_view) {});
  EXPECT_EQ(show_vlan_counters(walk.ctx()), static_cast<int>(TALLIX_E_FAILED));
  EXPECT_EQ(walk.flush_count(), 1u);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(Counters::now().other - before.other, 1u);
  daemon_.resume();
  // Late replies of the abandoned requests must not be taken for the next one's.
  expect_exchange_works();
  expect_exchange_works();
}

TEST_F(TransportFaultTest, AStoppedDaemonIsReportedAndARestartedOneServes) {
  daemon_.kill();
  CounterList* list = nullptr;
  const uint32_t id = 10;
  EXPECT_EQ(tallix_get_vlan_counters(kHandle, &id, 1, &list, 0), static_cast<uint32_t>(ECONNREFUSED));
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), static_cast<uint32_t>(-1));
  ASSERT_TRUE(daemon_.start());
  expect_exchange_works();
}

// Kills the daemon once `after` has passed, from another thread, while a
// command runs; the switch answers every request after `delay`.
class KillMidway {
 public:
  KillMidway(SocketDaemon& d, milliseconds after)
      : thread_([&d, after] {
          std::this_thread::sleep_for(after);
          d.kill();
        }) {}
  ~KillMidway() { thread_.join(); }

 private:
  std::thread thread_;
};

void slow_replies(milliseconds delay) {
  sim::Fault f;
  f.kind = sim::FaultKind::kDelay;
  f.value = static_cast<uint32_t>(delay.count());
  f.count = 0;  // every request until cleared
  ASSERT_EQ(sim::control_set_fault(kHandle, f), 0);
}

TEST_F(TransportFaultTest, DaemonKilledInTheMiddleOfABatchedCommand) {
  // 450 VLANs of the switch's table (100-199 over and over: ids are not
  // deduplicated) make batches of 200, 200 and 50; each reply takes 300 ms
  // and the daemon dies 450 ms in, while the second batch waits for its
  // reply.
  p::xport_set_wait_unit(milliseconds(40));  // a wait of 2 s
  slow_replies(milliseconds(300));
  p::CliCommand cmd(kHandle);
  std::string text;
  cmd.set_sink([&text](std::string_view s) { text.append(s); });
  cmd.vlan_ranges(tallix::platform::cli_attr::kVlanRangeList,
                  {{100, 199}, {100, 199}, {100, 199}, {100, 199}, {100, 149}});
  int rc;
  {
    KillMidway killer(daemon_, milliseconds(450));
    rc = show_vlan_counters(cmd.ctx());
  }
  // The receive (or, had the kill come between batches, the send) failed:
  // whole batches printed before it, flushed once.
  EXPECT_TRUE(rc == static_cast<int>(TALLIX_E_FAILED) || rc == 1) << rc;
  EXPECT_EQ(cmd.flush_count(), 1u);
  const auto printed = printed_vlan_ids(text);
  EXPECT_EQ(printed.size() % 200, 0u);
  EXPECT_LT(printed.size(), 450u);
  ASSERT_TRUE(daemon_.start());
  expect_exchange_works();
}

TEST_F(TransportFaultTest, DaemonKilledInTheMiddleOfAWalk) {
  p::xport_set_wait_unit(milliseconds(40));
  slow_replies(milliseconds(50));
  p::CliCommand cmd(kHandle);
  std::string text;
  cmd.set_sink([&text](std::string_view s) { text.append(s); });
  int rc;
  {
    KillMidway killer(daemon_, milliseconds(275));
    rc = show_vlan_counters(cmd.ctx());
  }
  EXPECT_TRUE(rc == static_cast<int>(TALLIX_E_FAILED) || rc == 1) << rc;
  EXPECT_EQ(cmd.flush_count(), 1u);
  const auto printed = printed_vlan_ids(text);
  EXPECT_GT(printed.size(), 0u);
  EXPECT_LT(printed.size(), 207u);  // the switch's table has 207 VLANs
  ASSERT_TRUE(daemon_.start());
  expect_exchange_works();
  // A full walk over the restarted switch reaches the end of its table.
  p::CliCommand again(kHandle);
  std::string all;
  again.set_sink([&all](std::string_view s) { all.append(s); });
  const int end = show_vlan_counters(again.ctx());
  EXPECT_TRUE(end == 0 || end == static_cast<int>(TALLIX_E_NO_MORE)) << end;
  EXPECT_EQ(printed_vlan_ids(all).size(), 207u);
}

}  // namespace
