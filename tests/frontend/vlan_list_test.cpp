// The VLAN-list syntax every front end reads: what operators type is
// accepted in any order and merged; what is wrong is named precisely.
#include <gtest/gtest.h>

#include "tallix_frontend/vlan_list.h"

namespace fe = tallix::frontend;

namespace {

// Feeds texts to parse_vlan_list and compares either the resulting ranges or the whole error
// message. Syntax errors end with this hint, while out-of-range ids and backward ranges have
// endings of their own. A refused text must leave the caller's ranges untouched. The last test
// expands ranges into single ids with vlan_ids.
constexpr const char* kExpected = "; expected VLAN ids 1-4094 and ranges, e.g. 10-11,20";

struct Good {
  const char* text;
  fe::VlanRanges ranges;
};

struct Bad {
  const char* text;
  std::string error;
};

}  // namespace

TEST(VlanList, AcceptsAnyOrderAndMergesRepeatsAndOverlaps) {
  // Results are sorted before they are compared with neighbours: "20,10,10-12" becomes 10-12 and
  // 20. "10-12,14" stays two ranges because 13 is missing, and "0010" is decimal 10 despite its
  // leading zeros.
  const Good cases[] = {
      {"10", {{10, 10}}},
      {"1,4094", {{1, 1}, {4094, 4094}}},
      {"10-11,20", {{10, 11}, {20, 20}}},
      {"20,10,10-12", {{10, 12}, {20, 20}}},
      {"4094,1,10-12", {{1, 1}, {10, 12}, {4094, 4094}}},
      {"10,10,10", {{10, 10}}},
      {"10-20,15", {{10, 20}}},
      {"15-30,10-20", {{10, 30}}},
      {"10-12,13,14-15", {{10, 15}}},  // touching ranges join
      {"10-12,14", {{10, 12}, {14, 14}}},
      {"5-5", {{5, 5}}},
      {"1-4094,7", {{1, 4094}}},
      {"0010", {{10, 10}}},
  };
  for (const Good& g : cases) {
    fe::VlanRanges got;
    std::string error;
    EXPECT_TRUE(fe::parse_vlan_list(g.text, &got, &error)) << g.text << ": " << error;
    EXPECT_EQ(got, g.ranges) << g.text;
  }
}

TEST(VlanList, RefusesBadFormsWithAPreciseMessage) {
  // Each message quotes the whole list and then the spot that failed. 4294967306 is 2^32 + 10, so
  // a parser that wrapped at 32 bits would accept it as VLAN 10.
  const Bad cases[] = {
      {"", std::string("empty VLAN list") + kExpected},
      {"10,,11", std::string("bad VLAN list '10,,11': missing VLAN id at ',11'") + kExpected},
      {",10", std::string("bad VLAN list ',10': missing VLAN id at ',10'") + kExpected},
      {"10,", std::string("bad VLAN list '10,': nothing after the last ','") + kExpected},
      {"10-", std::string("bad VLAN list '10-': range '10-' has no last VLAN id") + kExpected},
      {"-5", std::string("bad VLAN list '-5': missing VLAN id at '-5'") + kExpected},
      {"10x", std::string("bad VLAN list '10x': unexpected 'x' after '10'") + kExpected},
      {"10 ", std::string("bad VLAN list '10 ': unexpected ' ' after '10'") + kExpected},
      {"1-2-3", std::string("bad VLAN list '1-2-3': unexpected '-' after '1-2'") + kExpected},
      {"x", std::string("bad VLAN list 'x': missing VLAN id at 'x'") + kExpected},
      {"0", "VLAN 0 in '0' is out of range; expected VLAN ids 1-4094"},
      {"4095", "VLAN 4095 in '4095' is out of range; expected VLAN ids 1-4094"},
      {"0-5", "VLAN 0 in '0-5' is out of range; expected VLAN ids 1-4094"},
      {"10,4000-4095", "VLAN 4095 in '10,4000-4095' is out of range; expected VLAN ids 1-4094"},
      // Huge numbers are quoted as typed, never wrapped into range.
      {"99999999999", "VLAN 99999999999 in '99999999999' is out of range; expected VLAN ids 1-4094"},
      {"4294967306", "VLAN 4294967306 in '4294967306' is out of range; expected VLAN ids 1-4094"},
      {"20-10", "VLAN range 20-10 in '20-10' runs backwards; expected first-last with first <= last"},
  };
  for (const Bad& b : cases) {
    // A starting value that none of the texts would produce, so clearing or partly filling the
    // output shows up. "10,4000-4095" matters most here, since its first item is good and only the
    // second fails.
    fe::VlanRanges got = {{7, 7}};
    std::string error;
    EXPECT_FALSE(fe::parse_vlan_list(b.text, &got, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
    // The extra parentheses keep the preprocessor from splitting the macro argument at the comma
    // inside the braces.
    EXPECT_EQ(got, (fe::VlanRanges{{7, 7}})) << b.text << ": left alone on failure";
  }
}

TEST(VlanList, IdsOfRangesAscend) {
  // Both ends of a range are included: 10-12 gives three ids, and 1-4094 gives 4094.
  EXPECT_EQ(fe::vlan_ids({{1, 1}, {10, 12}, {4094, 4094}}), (std::vector<uint32_t>{1, 10, 11, 12, 4094}));
  EXPECT_EQ(fe::vlan_ids({{1, 4094}}).size(), 4094u);
  EXPECT_TRUE(fe::vlan_ids({}).empty());
}
