// The embedded switch: what start() registers and the destructor takes back,
// its chassis file, and its running clock.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <thread>

#include "intf_requests.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/embedded.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace sim = tallix::sim;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kHandle = 4;

class EmbeddedTest : public ::testing::Test {
 protected:
  // Transport registrations belong to the process, not to a test, so they are cleared on both
  // sides of each test.
  EmbeddedTest() { p::xport_reset(); }
  ~EmbeddedTest() override { p::xport_reset(); }
};

TEST_F(EmbeddedTest, StartRegistersTheServiceAndTheChassisAndTheEndTakesThemBack) {
  Bytes reply;
  {
    sim::SimConfig config;
    // Makes service id 400 answer history requests too; exchange() uses 399 unless told otherwise,
    // so the history request below names 400.
    config.history_services = {400};
    auto sw = sim::EmbeddedSwitch::start(config);
    ASSERT_NE(sw, nullptr);
    auto port = p::ifidx_find_name("Ethernet2/48");
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->if_index, 0x1A020030u);
    EXPECT_EQ(port->speed_bps, 100'000'000'000ull);
    EXPECT_EQ(
        exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1A020030}), &reply), 0);
    // One record of 548 bytes after 53 bytes of header.
    EXPECT_EQ(reply.size(), 601u);
    EXPECT_EQ(exchange(kHandle, tallix::wire::diag::kOpcHistory, history_request(541, 2, 0), &reply, 400), 0);
    uint32_t status = 1;
    EXPECT_NE(reply_text(reply, &status).find("service started"), std::string::npos);
    EXPECT_EQ(status, 0u);
  }
  // The switch went out of scope with the block, so the two requests that succeeded inside it must
  // now be refused, on both service ids.
  EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1A020030}), &reply),
            ECONNREFUSED);
  EXPECT_EQ(exchange(kHandle, tallix::wire::diag::kOpcHistory, history_request(541, 2, 0), &reply, 400),
            ECONNREFUSED);
}

TEST_F(EmbeddedTest, ChassisFileShapesTheSwitchAndABadOneStopsTheStart) {
  TempDir dir;
  const std::string good = dir.path() + "/lab", bad = dir.path() + "/bad";
  // The unnamed streams are destroyed at the end of their statements, so both files are written
  // and closed before a switch reads them.
  std::ofstream(good) << "ethernet 4 1-2 400G\nvlan 7\n";
  std::ofstream(bad) << "ethernet 4 1-2 400G\nvlan 9000\n";
  sim::SimConfig config;
  config.chassis_file = good;
  auto sw = sim::EmbeddedSwitch::start(config);
  ASSERT_NE(sw, nullptr);
  // Just the two ports of the file: it replaces the default chassis and does not add to it.
  EXPECT_EQ(p::ifidx_ports().size(), 2u);
  // The name is given in lower case here, and the lookup must still find the port.
  EXPECT_EQ(p::ifidx_find_name("ethernet4/2")->speed_bps, 400'000'000'000ull);
  EXPECT_EQ(sw->service().chassis().vlans, (std::vector<uint32_t>{7}));
  // Ends the first switch, and with it its registrations, before another start is tried.
  sw.reset();
  config.chassis_file = bad;
  // A failed start returns null and puts the reason on stderr. Reading the captured text ends the
  // capture, so the next case begins a new one.
  testing::internal::CaptureStderr();
  EXPECT_EQ(sim::EmbeddedSwitch::start(config), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("line 2: VLAN '9000'"), std::string::npos);
  config.chassis_file = dir.path() + "/missing";
  testing::internal::CaptureStderr();
  EXPECT_EQ(sim::EmbeddedSwitch::start(config), nullptr);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cannot open"), std::string::npos);
}

TEST_F(EmbeddedTest, RunningClockMovesTheCountersByItself) {
  // The default configuration leaves the clock running; the manual clock has to be asked for.
  auto sw = sim::EmbeddedSwitch::start();
  ASSERT_NE(sw, nullptr);
  // auto makes a copy, so the values stay as they were while the service goes on counting.
  const auto before = *sw->service().intf_counters(0x1A010030);
  std::this_thread::sleep_for(20ms);
  const auto after = *sw->service().intf_counters(0x1A010030);
  EXPECT_GT(after[0], before[0]);
  // A lower bound only, since a sleep may last longer than asked.
  EXPECT_GE(sw->service().now(), 20ms);
  sw->advance(1h);  // a jump forward on the running clock
  EXPECT_GE(sw->service().now(), 1h);
  // An hour has 3600 s, so some 278,000 counts a second are enough to pass this margin; the few
  // milliseconds the test itself takes could not account for it.
  EXPECT_GT((*sw->service().intf_counters(0x1A010030))[0], after[0] + 1'000'000'000ull);
}

}  // namespace
