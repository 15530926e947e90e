// The simulated chassis: the default, its registration with the
// interface-index stand-in, and the chassis file.
#include <gtest/gtest.h>

#include <string>

#include "tallix_platform/ifidx.h"
#include "tallix_sim/chassis.h"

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
  const struct { uint32_t if_index; const char* name; uint64_t speed; } want[] = {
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
  ASSERT_TRUE(sim::parse_chassis("# lab box\nethernet 3 1-4 40G  # uplinks\nport-channel 9 3/1 3/2\nvlan 5 7-8\n", &c, &error))
      << error;
  ASSERT_EQ(c.interfaces.size(), 5u);
  EXPECT_EQ(c.interfaces.back().name, "port-channel9");
  EXPECT_EQ(c.interfaces.back().speed_bps, 80'000'000'000ull);
  EXPECT_EQ(c.vlans, (std::vector<uint32_t>{5, 7, 8}));
  const struct { const char* text; const char* error; } bad[] = {
      {"ethernet 0 1 10G\n", "line 1: slot must be 1 to 32"},
      {"\nethernet 1 5-2 10G\n", "line 2: ports must be 1 to 4096"},
      {"ethernet 1 1 fast\n", "line 1: speed must look like"},
      {"ethernet 1 1-4096 10G\nethernet 2 1-4096 10G\nethernet 3 1-4096 10G\nethernet 4 1-3712 10G\nethernet 5 1 10G\n",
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
