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

#include "service_fixture.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// ---- the chassis -------------------------------------------------------------------

TEST(ChassisTest, DefaultChassisHasTwoCardsPortChannelsAndTheVlanTable) {
  sim::Chassis c = sim::default_chassis();
  // Two cards of 48 Ethernet ports and port-channels 1, 2, 3 and 7: 96 + 4.
  ASSERT_EQ(c.interfaces.size(), 100u);
  // 207 in all, the figure the service also reports in its start event; the last 95 are 4000-4094.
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
    // The top byte of the index is the port type: 0x1A for Ethernet, 0x22 for a port-channel.
    EXPECT_EQ(port->type, w.if_index >> 24);
    EXPECT_EQ(port->speed_bps, w.speed);
  }
  // its text form reads back to the same chassis
  sim::Chassis again;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(c.to_text(), &again, &error)) << error;
  // Comparing the two texts covers whatever to_text writes, without a field-by-field comparison of
  // the structs.
  EXPECT_EQ(again.to_text(), c.to_text());
}

TEST(ChassisTest, ChassisFileStatementsAndTheirErrors) {
  sim::Chassis c;
  std::string error;
  // Covers a comment on a line of its own and one after a statement, a range of ports, and a VLAN
  // line that mixes a single id with a range.
  ASSERT_TRUE(sim::parse_chassis(
      "# lab box\nethernet 3 1-4 40G  # uplinks\nport-channel 9 3/1 3/2\nvlan 5 7-8\n", &c, &error))
      << error;
  // Ports 3/1 to 3/4 and the port-channel, which comes last because it was defined last.
  ASSERT_EQ(c.interfaces.size(), 5u);
  EXPECT_EQ(c.interfaces.back().name, "port-channel9");
  // A port-channel has no speed in the file; it gets the sum of its members, here 2 x 40G.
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
    // c and error are carried over from case to case, so a failing parse must replace the earlier
    // message for the search below to find its own.
    EXPECT_FALSE(sim::parse_chassis(b.text, &c, &error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " gave: " << error;
  }
}

}  // namespace

namespace {

// ---- chassis files from outside ------------------------------------------------

// What is not a regular file of at most 1 MiB is refused by its name alone
// and without reading it whole: a device that never ends, a sparse file of
// 600 MB, a directory, a FIFO with no writer.
TEST(ChassisFileTest, OnlyARegularFileWithinTheLimitIsRead) {
  TempDir d;
  const std::string sparse = d.path() + "/sparse", exact = d.path() + "/exact", over = d.path() + "/over",
                    fifo = d.path() + "/fifo";
  {
    const int fd = open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
    // Sets the length without writing data, so the file is large by its size but takes next to no
    // disk space.
    ASSERT_EQ(ftruncate(fd, 600ll << 20), 0);
    close(fd);
  }
  // A file of exactly the limit (comments and one statement) is fine; one
  // byte more is not.
  const std::string statement = "ethernet 1 1-4 10G\n";
  // 1 MiB is 1048576 bytes: the first file has just that many, the second one more.
  for (const auto& [path, size] :
       {std::pair{exact, size_t{1} << 20}, std::pair{over, (size_t{1} << 20) + 1}}) {
    std::ofstream f(path);
    // The statement is 19 bytes and the closing newline 1, so the exact file gets 1048576 - 20 =
    // 1048556 '#' characters, one long comment line. The stream closes at the end of the pass, so
    // the file is complete before it is loaded.
    f << statement << std::string(size - statement.size() - 1, '#') << "\n";
  }
  // A plain open for reading would wait here until a writer came, so the loader must recognise a
  // FIFO without such a wait.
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
    // The bound is generous; it tells a refusal from an attempt to read the input through.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    if (c.why[0] == '\0') {
      EXPECT_TRUE(loaded) << error;
      // Ports 1-4 of the one statement, so the filler after it added nothing.
      EXPECT_EQ(chassis.interfaces.size(), 4u);
    } else {
      EXPECT_FALSE(loaded);
      EXPECT_NE(error.find(c.why), std::string::npos) << error;
    }
  }
}

}  // namespace
