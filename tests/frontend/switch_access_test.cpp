// Opening the switch the programs share: the embedded one, or a daemon by
// its run directory, with the ports of whichever it is known afterwards.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "statsd_process.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_frontend/switch_access.h"
#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"

namespace fe = tallix::frontend;
namespace p = tallix::platform;

namespace {

constexpr uint32_t kHandle = 1;

// Every test leaves the transport in process, as it found it.
class SwitchAccess : public ::testing::Test {
 protected:
  void TearDown() override { p::xport_use_inproc(); }
};

}  // namespace

TEST_F(SwitchAccess, EmbeddedSwitchStartsWithItsPorts) {
  fe::SwitchOptions o;
  std::string error;
  auto sw = fe::open_switch(o, kHandle, &error);
  ASSERT_NE(sw, nullptr) << error;
  EXPECT_TRUE(sw->embedded());
  EXPECT_EQ(sw->description(), "embedded simulated switch");
  EXPECT_TRUE(sw->ready(kHandle, &error)) << error;
  EXPECT_FALSE(fe::chassis_ports().empty());

  o.chassis_file = "/nonexistent/chassis.txt";
  EXPECT_EQ(fe::open_switch(o, kHandle, &error), nullptr);
  EXPECT_EQ(error, "the embedded switch did not start (chassis /nonexistent/chassis.txt)");
}

TEST_F(SwitchAccess, DaemonIsReachedThroughItsRunDirectory) {
  tallix::test::StatsdProcess daemon;
  ASSERT_TRUE(daemon.start()) << daemon.log();
  fe::SwitchOptions o;
  o.daemon = true;
  o.run_dir = daemon.run_dir();
  std::string error;
  auto sw = fe::open_switch(o, kHandle, &error);
  ASSERT_NE(sw, nullptr) << error;
  EXPECT_FALSE(sw->embedded());
  EXPECT_EQ(sw->description(), "tallix-statsd in " + daemon.run_dir());
  EXPECT_TRUE(sw->ready(kHandle, &error)) << error;
  EXPECT_FALSE(fe::chassis_ports().empty());
}

TEST_F(SwitchAccess, DaemonFailuresSayWhatIsWrong) {
  fe::SwitchOptions o;
  o.daemon = true;
  std::string error;

  // A directory that is not there.
  o.run_dir = "/nonexistent/run-dir";
  EXPECT_EQ(fe::open_switch(o, kHandle, &error), nullptr);
  EXPECT_EQ(error,
            "no tallix-statsd runs at /nonexistent/run-dir (there is no such directory; start one with: "
            "tallix-statsd --run-dir /nonexistent/run-dir)");

  // A directory others may write to is refused: its socket could be anyone's.
  tallix::test::StatsdProcess nobody;  // its fresh run directory, never started
  ASSERT_EQ(chmod(nobody.run_dir().c_str(), 0777), 0);
  o.run_dir = nobody.run_dir();
  EXPECT_EQ(fe::open_switch(o, kHandle, &error), nullptr);
  EXPECT_EQ(error.rfind("cannot use the run directory " + nobody.run_dir() + ": ", 0), 0u) << error;
  ASSERT_EQ(chmod(nobody.run_dir().c_str(), 0700), 0);

  // A good directory without a daemon: refused at open when the chassis is
  // wanted then, else on every ready() until the daemon answers.
  EXPECT_EQ(fe::open_switch(o, kHandle, &error), nullptr);
  EXPECT_EQ(error, "no tallix-statsd answers in " + nobody.run_dir() + ": Connection refused");
  o.fetch_chassis_at_open = false;
  auto later = fe::open_switch(o, kHandle, &error);
  ASSERT_NE(later, nullptr) << error;
  EXPECT_FALSE(later->ready(kHandle, &error));
  EXPECT_EQ(error, "no tallix-statsd answers in " + nobody.run_dir() + ": Connection refused");
  ASSERT_TRUE(nobody.start()) << nobody.log();
  EXPECT_TRUE(later->ready(kHandle, &error)) << error;
}

TEST_F(SwitchAccess, RunDirectoryMayComeLater) {
  tallix::test::StatsdProcess daemon;
  const std::string dir = daemon.run_dir() + "/later";
  fe::SwitchOptions o;
  o.daemon = true;
  o.run_dir = dir;
  o.fetch_chassis_at_open = false;
  o.run_dir_may_come_later = true;
  std::string error;
  auto sw = fe::open_switch(o, kHandle, &error);
  ASSERT_NE(sw, nullptr) << error;
  EXPECT_FALSE(sw->ready(kHandle, &error));
  EXPECT_EQ(error, "no tallix-statsd runs at " + dir +
                       " (there is no such directory; start one with: tallix-statsd --run-dir " + dir + ")");

  tallix::test::StatsdProcess late(dir);
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  ASSERT_TRUE(late.start()) << late.log();
  EXPECT_TRUE(sw->ready(kHandle, &error)) << error;
}
