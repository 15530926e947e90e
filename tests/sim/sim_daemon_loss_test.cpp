// The library against a tallix-statsd daemon that dies mid-walk or is not
// there at all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "chassis.h"
#include "eventually.h"
#include "library_helpers.h"
#include "switch_fixture.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/chassis.h"
#include "vlan_requests.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace sim = tallix::sim;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kHandle = SimSwitch::kHandle;

// ---- the daemon going away -----------------------------------------------------------

class DaemonLossTest : public ::testing::Test {
 protected:
  SimSwitch sw{SwitchMode::kDaemon};
};

TEST_F(DaemonLossTest, DaemonKilledMidWalkEndsTheWalkCleanlyAndARestartServesAgain) {
  // With 207 VLANs to visit, the delay stretches the walk to about two seconds, which leaves the
  // killer thread time to strike in the middle.
  sw.set_fault({sim::FaultKind::kDelay, 10, 0, TALLIX_OPC_GET_VLAN_COUNTERS});  // 10 ms a step
  p::CliCommand cmd(kHandle);
  cmd.set_sink([](std::string_view) {});
  // The killer thread counts sent messages in this log, so logging must be on before the walk
  // starts.
  p::xport_set_logging(true);
  std::thread killer([&] {
    // Once the walk has taken a few steps (of about 200).
    EXPECT_TRUE(eventually([] { return p::xport_sent_log().size() >= 5; }, 10s, 1ms))
        << "the walk never began";
    sw.daemon()->kill_now();
  });
  int rc = -1;
  stdout_of([&] { rc = show_vlan_counters(cmd.ctx()); });
  // Joined before the first ASSERT: an early return with the thread still joinable would end the
  // whole test process.
  killer.join();
  p::xport_set_logging(false);
  EXPECT_EQ(static_cast<uint32_t>(rc), TALLIX_E_FAILED);
  const std::vector<uint32_t> printed = printed_vlan_ids(cmd.flushed_text());
  const auto& all = sim::default_chassis().vlans;
  // The two bounds together show that the kill fell inside the walk: something was printed, but
  // not the whole table.
  ASSERT_GT(printed.size(), 0u);
  ASSERT_LT(printed.size(), all.size());
  EXPECT_TRUE(std::equal(printed.begin(), printed.end(), all.begin()));  // in order, from the start
  EXPECT_EQ(p::xport_undropped_messages(), 0u);

  // The test does not reset the transport after the restart, so the walk below also shows that the
  // library gets back to the new process by itself.
  ASSERT_TRUE(sw.daemon()->start());
  p::CliCommand again(kHandle);
  again.set_sink([](std::string_view) {});
  // A walk that reaches the end of the table returns TALLIX_E_NO_MORE, not 0.
  EXPECT_EQ(static_cast<uint32_t>(show_vlan_counters(again.ctx())), TALLIX_E_NO_MORE);
  EXPECT_EQ(printed_vlan_ids(again.flushed_text()), all);
}

TEST_F(DaemonLossTest, AbsentDaemonGivesConnectionRefusedEverywhere) {
  ASSERT_EQ(sw.daemon()->stop(), 0);
  List l;
  // Cleared first, so that the ECONNREFUSED below cannot be left over from an earlier call.
  errno = 0;
  EXPECT_NE(tallix_get_intf_counters(kHandle, Ranges::one(eth(1, 1)).get(), l.out(), 0), 0u);
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_NE(tallix_clear_all_intf_counters(kHandle), 0u);
  p::CliCommand cmd(kHandle);
  cmd.set_sink([](std::string_view) {});
  int rc = -1;
  // 111 is ECONNREFUSED on Linux. With no daemon from the start the handler prints this line and
  // returns 1, whereas the walk cut off midway returns TALLIX_E_FAILED.
  EXPECT_EQ(stdout_of([&] { rc = show_vlan_counters(cmd.ctx()); }),
            "Communication with backend failed error 111\n");
  EXPECT_EQ(rc, 1);
}

}  // namespace
