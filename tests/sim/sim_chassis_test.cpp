// The simulated chassis: the default, its registration with the
// interface-index stand-in, and the chassis file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "switch_fixture.h"
#include "tallix_platform/ifidx.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/option_values.h"

#include "service_fixture.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// ---- the chassis -------------------------------------------------------------------

TEST(ChassisTest, DefaultChassisHasTwoCardsPortChannelsAndTheVlanTable) {
  sim::Chassis c = sim::default_chassis();
  ASSERT_EQ(c.interfaces.size(), 100u);
  EXPECT_EQ(c.vlans.size(), 1u + 11u + 100u + 95u);
  EXPECT_EQ(c.vlans.front(), 1u);
  EXPECT_EQ(c.vlans.back(), 4094u);
  const struct {
    uint32_t if_index;
    const char* name;
    uint64_t speed;
  } want[] = {
      {0x1A010001, "Ethernet1/1", 10'000'000'000ull},   {0x1A010011, "Ethernet1/17", 25'000'000'000ull},
      {0x1A020030, "Ethernet2/48", 100'000'000'000ull}, {0x22000001, "port-channel1", 200'000'000'000ull},
      {0x22000007, "port-channel7", 50'000'000'000ull},
  };
  sim::register_chassis(c);
  for (const auto& w : want) {
    const sim::Interface* i = c.find(w.if_index);
    ASSERT_NE(i, nullptr) << w.name;
    EXPECT_EQ(i->name, w.name);
    EXPECT_EQ(i->speed_bps, w.speed);
    auto port = tallix::platform::ifidx_find(w.if_index);  // the interface-index stand-in agrees
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->name, w.name);
    EXPECT_EQ(port->type, w.if_index >> 24);
    EXPECT_EQ(port->speed_bps, w.speed);
  }
  // its text form reads back to the same chassis
  sim::Chassis again;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(c.to_text(), &again, &error)) << error;
  EXPECT_EQ(again.to_text(), c.to_text());
}

TEST(ChassisTest, ChassisFileStatementsAndTheirErrors) {
  sim::Chassis c;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(
      "# lab box\nethernet 3 1-4 40G  # uplinks\nport-channel 9 3/1 3/2\nvlan 5 7-8\n", &c, &error))
      << error;
  ASSERT_EQ(c.interfaces.size(), 5u);
  EXPECT_EQ(c.interfaces.back().name, "port-channel9");
  EXPECT_EQ(c.interfaces.back().speed_bps, 80'000'000'000ull);
  EXPECT_EQ(c.vlans, (std::vector<uint32_t>{5, 7, 8}));
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"ethernet 0 1 10G\n", "line 1: slot must be 1 to 32"},
      {"\nethernet 1 5-2 10G\n", "line 2: ports must be 1 to 4096"},
      {"ethernet 1 1 fast\n", "line 1: speed must look like"},
      {"ethernet 1 1-4096 10G\nethernet 2 1-4096 10G\nethernet 3 1-4096 10G\nethernet 4 1-3712 10G\nethernet "
       "5 1 10G\n",
       "line 5: more than 16000 interfaces"},
      {"ethernet 1 1 10G\nethernet 1 1 25G\n", "Ethernet1/1 is defined twice"},
      {"port-channel 1 1/1\n", "line 1: member of port-channel1 is not an Ethernet port"},
      {"vlan 0\n", "line 1: VLAN '0' is not an id or range within 1-4094"},
      {"vlan 4000-4095\n", "within 1-4094"},
      {"bridge 1\n", "line 1: unknown statement 'bridge'"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(sim::parse_chassis(b.text, &c, &error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " gave: " << error;
  }
}

}  // namespace

namespace {

// ---- chassis files and option values from outside ------------------------------------

// What is not a regular file of at most 1 MiB is refused by its name alone
// and without reading it whole: a device that never ends, a sparse file of
// 600 MB, a directory, a FIFO with no writer.
TEST(ChassisFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  TempDir d;
  const std::string sparse = d.path() + "/sparse", exact = d.path() + "/exact", over = d.path() + "/over",
                    fifo = d.path() + "/fifo";
  {
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_EQ(ftruncate(fd, 600ll << 20), 0);
    close(fd);
  }
  // A file of exactly the limit (comments and one statement) is fine; one
  // byte more is not.
  const std::string statement = "ethernet 1 1-4 10G\n";
  for (const auto& [path, size] :
       {std::pair{exact, size_t{1} << 20}, std::pair{over, (size_t{1} << 20) + 1}}) {
    std::ofstream f(path);
    f << statement << std::string(size - statement.size() - 1, '#') << "\n";
  }
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    std::string path;
    const char* why;  // empty: accepted
  } cases[] = {
      {"/dev/zero", "is not a regular file"},
      {sparse, "larger than 1 MiB"},
      {d.path(), "is a directory"},
      {fifo, "is not a regular file"},
      {over, "larger than 1 MiB"},
      {d.path() + "/missing", "cannot open"},
      {exact, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    std::string error;
    sim::Chassis chassis;
    const auto t0 = std::chrono::steady_clock::now();
    const bool loaded = sim::load_chassis_file(c.path, &chassis, &error);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    std::string check_error;
    const bool checked = sim::check_chassis_file(c.path, &check_error);
    if (c.why[0] == '\0') {
      EXPECT_TRUE(loaded) << error;
      EXPECT_TRUE(checked) << check_error;
      EXPECT_EQ(chassis.interfaces.size(), 4u);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
      if (c.path != fifo && c.path != over) {
        EXPECT_FALSE(checked);
        EXPECT_NE(check_error.find(c.why), std::string::npos) << check_error;
      }
    }
  }
}

TEST(OptionValuesTest, SeedsCountsAndTimesTakeOnlyWhatTheyCanHold) {
  uint64_t seed = 7;
  std::string why;
  EXPECT_TRUE(sim::parse_seed("18446744073709551615", &seed, &why));
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_TRUE(sim::parse_seed("0", &seed, &why));
  for (const char* bad :
       {"18446744073709551616", "-5", "", "+1", "1e3", "12 ", "0x10", "99999999999999999999999"}) {
    seed = 7;
    EXPECT_FALSE(sim::parse_seed(bad, &seed, &why)) << bad;
    EXPECT_EQ(seed, 7u) << bad;
  }
  uint64_t n = 0;
  EXPECT_TRUE(sim::parse_count("32", 1, 64, &n, &why));
  EXPECT_EQ(n, 32u);
  for (const char* bad : {"0", "65", "-1", "3.5", ""})
    EXPECT_FALSE(sim::parse_count(bad, 1, 64, &n, &why)) << bad;
  EXPECT_NE(why.find("1 to 64"), std::string::npos) << why;
  using std::chrono::milliseconds;
  const struct {
    const char* text;
    long long ms;  // -1: refused
  } times[] = {{"5", 5000},         {"0.25", 250}, {"0.001", 1},   {"1.5", 1500},
               {"3600", 3'600'000}, {"0", -1},     {"0.0001", -1}, {"3600.001", -1},
               {".5", -1},          {"5.", -1},    {"-1", -1},     {"1s", -1}};
  for (const auto& t : times) {
    milliseconds got{-7};
    const bool ok = sim::parse_seconds(t.text, milliseconds(1), milliseconds(3'600'000), &got, &why);
    EXPECT_EQ(ok, t.ms >= 0) << t.text;
    if (ok) {
      EXPECT_EQ(got.count(), t.ms) << t.text;
    }
  }
  EXPECT_NE(why.find("from 0.001 to 3600"), std::string::npos) << why;
}

// The daemon refuses option values it cannot take, each with its reason,
// before it starts serving.
TEST(OptionValuesTest, TheDaemonRefusesBadValuesWithAClearMessage) {
  TempDir d;
  const struct {
    std::string args;
    const char* says;
  } cases[] = {
      {"--seed 18446744073709551616", "not a seed"}, {"--seed -5", "not a seed"},
      {"--chassis " + d.path(), "is a directory"},   {"--chassis /dev/zero", "not a regular file"},
      {"--idle-timeout 0", "not a time in seconds"}, {"--per-client 0", "not a whole number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    const std::string err = d.path() + "/err";
    const std::string cmd =
        std::string(statsd_path()) + " --run-dir " + d.path() + " " + c.args + " 2>" + err;
    const int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream f(err);
    const std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

}  // namespace
