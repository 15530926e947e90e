// Port descriptions: kept by the simulated switch, given in the chassis
// file, read and set through the platform (C++ and C), and refused when
// they are not at most 64 printable ASCII characters.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "tallix_platform/port_description.h"
#include "tallix_platform/ports.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/embedded.h"

namespace p = tallix::platform;
namespace sim = tallix::sim;

namespace {

// The fixture runs a switch inside the test process, and descriptions are set and fetched through
// platform calls that take no switch argument. What was set must come back unchanged through the
// fetch, the chassis text and the C list. A refused text must leave the earlier one in place. The
// last test needs no switch: it gives chassis text straight to the parser and checks the stored
// text or the error with its line number.
constexpr uint32_t kE1_1 = 0x1A010001, kE1_5 = 0x1A010005, kPo7 = 0x22000007;

class DescriptionTest : public ::testing::Test {
 protected:
  // The platform calls reach the switch through transport state held by the process, so it is
  // reset before the switch starts, and again after the switch is gone.
  DescriptionTest() {
    p::xport_reset();
    sim::SimConfig c;
    c.manual_clock = true;
    sw = sim::EmbeddedSwitch::start(c);
  }
  ~DescriptionTest() override {
    sw.reset();
    p::xport_reset();
  }
  // Searches the full fetched list. An index that is not in it fails the test and gives "?",
  // because an empty string is a valid result: a port without a description.
  std::string description_of(uint32_t if_index) {
    std::vector<p::PortDescription> all;
    EXPECT_EQ(p::fetch_port_descriptions(&all), 0);
    for (const auto& d : all)
      if (d.if_index == if_index) return d.text;
    ADD_FAILURE() << "no description entry for " << std::hex << if_index;
    return "?";
  }
  std::unique_ptr<sim::EmbeddedSwitch> sw;
};

TEST_F(DescriptionTest, IsSetReadAndRemovedAndKeptInTheChassisText) {
  EXPECT_EQ(description_of(kE1_5), "");
  // Both limits at once: 64 characters, the longest allowed, and '~' (0x7e), the last printable
  // ASCII character.
  const std::string longest(64, '~');
  // The second text has spaces at both ends, quotes, '#' and a backslash, which must all survive.
  // Each text replaces the one before, so the longest is left for the checks below.
  for (const std::string& text : {std::string("to spine1 e49"), std::string(" \"quoted\" # \\ "), longest}) {
    ASSERT_EQ(p::set_port_description(kE1_5, text), 0) << text;
    EXPECT_EQ(description_of(kE1_5), text);
  }
  ASSERT_EQ(p::set_port_description(kPo7, "uplink bundle"), 0);
  // The chassis as the switch tells it carries the descriptions, and reads back.
  sim::Chassis back;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(sw->service().chassis().to_text(), &back, &error)) << error;
  EXPECT_EQ(back.find(kE1_5)->description, longest);
  EXPECT_EQ(back.find(kPo7)->description, "uplink bundle");
  // Through the C list: every port, in the table's order.
  size_t count = 0;
  std::vector<IfidxPortDescription> c(100);
  ASSERT_EQ(ifidx_port_descriptions(c.data(), c.size(), &count), 0u);
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(c[4].if_index, kE1_5);
  EXPECT_EQ(std::string(c[4].text), longest);
  EXPECT_STREQ(c[0].text, "");
  EXPECT_EQ(ifidx_port_descriptions(nullptr, 2, &count), 0x40A00002u);
  // Removed: an empty text, or NULL through C.
  ASSERT_EQ(p::set_port_description(kE1_5, ""), 0);
  EXPECT_EQ(description_of(kE1_5), "");
  // Filled beforehand, so the empty string checked after the call must have been written by it.
  char why[80] = "stale";
  ASSERT_EQ(ifidx_port_describe(kPo7, nullptr, why, sizeof why), 0u);
  EXPECT_STREQ(why, "");
  EXPECT_EQ(description_of(kPo7), "");
}

TEST_F(DescriptionTest, WhatIsNoDescriptionIsRefusedWithItsReasonAndChangesNothing) {
  ASSERT_EQ(p::set_port_description(kE1_1, "kept"), 0);
  // Positions in the reasons count from 1: the tab in "tab\there" is at index 3, so character 4.
  // Of the two bytes of a UTF-8 é, the first is reported.
  struct Case {
    std::string text;
    std::string why;
  } cases[] = {
      {std::string(65, 'a'), "a description is 65 characters long; at most 64"},
      {"tab\there", "a description has a control character (0x09) at character 4"},
      {"line\n", "a description has a control character (0x0a) at character 5"},
      {std::string("del\x7f", 4), "a description has a control character (0x7f) at character 4"},
      {"caf\xc3\xa9", "a description has a byte that is not ASCII (0xc3) at character 4"},
      {std::string("nul\0x", 5), "a description has a control character (0x00) at character 4"},
  };
  for (const Case& c : cases) {
    std::string why;
    EXPECT_EQ(p::set_port_description(kE1_1, c.text, &why), EINVAL) << c.text;
    EXPECT_EQ(why, c.why);
    char cwhy[80];
    // A C string ends at its first NUL, so "nul\0x" would arrive as the valid text "nul" and
    // replace "kept".
    if (c.text.find('\0') == std::string::npos) {
      EXPECT_EQ(ifidx_port_describe(kE1_1, c.text.c_str(), cwhy, sizeof cwhy), uint32_t{EINVAL});
      EXPECT_EQ(std::string(cwhy), c.why);
    }
  }
  std::string why;
  EXPECT_EQ(p::set_port_description(0x1A090001, "x", &why), ENOENT);
  EXPECT_EQ(why, "no interface 0x1a090001");
  EXPECT_EQ(description_of(kE1_1), "kept");
  // A switch that is gone: the transport's errno.
  sw.reset();
  EXPECT_EQ(p::set_port_description(kE1_1, "x", &why), ECONNREFUSED);
  std::vector<p::PortDescription> all;
  EXPECT_EQ(p::fetch_port_descriptions(&all), ECONNREFUSED);
}

TEST(DescriptionFile, TakesTheRestOfTheLineAndRefusesWhatIsNoDescription) {
  sim::Chassis c;
  std::string error;
  ASSERT_TRUE(
      sim::parse_chassis("ethernet 1 1-4 10G\nport-channel 2 1/3\n"
                         "description 1/2   to spine1 e49 # rack 4  \n"
                         "  description po2 bundle\n",
                         &c, &error))
      << error;
  // Spaces before the text and at the line's end are dropped, while '#' stays in the text and
  // starts no comment.
  EXPECT_EQ(c.find(0x1A010002)->description, "to spine1 e49 # rack 4");
  EXPECT_EQ(c.find(0x22000002)->description, "bundle");
  EXPECT_EQ(c.find(0x1A010001)->description, "");
  struct Case {
    const char* line;
    const char* error;
  } cases[] = {
      {"description\n", "line 2: expected: description SLOT/PORT|poN TEXT (one port)"},
      {"description 1/1-2 two\n", "line 2: expected: description SLOT/PORT|poN TEXT (one port)"},
      {"description 1/9 gone\n", "line 2: description names a port the chassis does not have"},
      {"description 1/1 caf\xc3\xa9\n",
       "line 2: the description has a byte that is not ASCII (0xc3) at character 4"},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(sim::parse_chassis(std::string("ethernet 1 1-4 10G\n") + k.line, &c, &error)) << k.line;
    EXPECT_EQ(error, k.error);
  }
  // One character past the limit. The parser words it "the description", where the platform call
  // says "a description".
  const std::string long_line = "ethernet 1 1 10G\ndescription 1/1 " + std::string(65, 'x') + "\n";
  EXPECT_FALSE(sim::parse_chassis(long_line, &c, &error));
  EXPECT_EQ(error, "line 2: the description is 65 characters long; at most 64");
}

}  // namespace
