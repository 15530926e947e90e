// The port directory's bytes, and the C port list of the interface-index
// stand-in.
#include "tallix_platform/port_directory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"
#include "tallix_platform/ports.h"

namespace {

namespace p = tallix::platform;

// Builds a directory reply: a status word and a length word, both big-endian, then the entries.
// length_delta changes only the length word, so a reply can claim more or fewer entry bytes than
// it carries.
std::vector<uint8_t> reply_of(uint32_t status, const std::string& entries, int32_t length_delta = 0) {
  const uint32_t len = static_cast<uint32_t>(static_cast<int64_t>(entries.size()) + length_delta);
  std::string r;
  for (uint32_t word : {status, len})
    for (int shift = 24; shift >= 0; shift -= 8) r.push_back(static_cast<char>(word >> shift));
  r += entries;
  return std::vector<uint8_t>(r.begin(), r.end());
}

TEST(PortDirectory, EntriesHaveTheirBytesAndDecodeBack) {
  const std::vector<p::PortInfo> ports = {{0x1A010005, 0x1A, "Ethernet1/5", 25'000'000'000ull},
                                          {0x22000007, 0x22, "port-channel7", 10'000'000'000ull}};
  const std::string bytes = p::encode_port_directory(ports);
  // Each entry is 14 fixed bytes (4 for if_index, 1 for type, 8 for speed, 1 for the name's
  // length) and then the name without a terminator: 14 + 11 and 14 + 13 give 52.
  ASSERT_EQ(bytes.size(), 14u + 11 + 14 + 13);
  const std::string first(bytes, 0, 14);
  // The length is passed because the text holds zero bytes; without it the string would end at the
  // third byte.
  EXPECT_EQ(first, std::string("\x1A\x01\x00\x05\x1A\x00\x00\x00\x05\xD2\x1D\xBA\x00\x0B",
                               14));  // 25e9 = 0x5D21DBA00
  std::vector<p::PortInfo> back;
  const auto reply = reply_of(0, bytes);
  ASSERT_TRUE(p::decode_port_directory(reply.data(), reply.size(), &back));
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[1].if_index, 0x22000007u);
  EXPECT_EQ(back[1].type, 0x22);
  EXPECT_EQ(back[1].name, "port-channel7");
  EXPECT_EQ(back[0].speed_bps, 25'000'000'000ull);
  // An empty directory is valid and clears back, which still holds the two ports.
  const auto empty = reply_of(0, "");
  EXPECT_TRUE(p::decode_port_directory(empty.data(), empty.size(), &back));
  EXPECT_TRUE(back.empty());
}

TEST(PortDirectory, MalformedRepliesAreRefusedWhole) {
  const std::string one = p::encode_port_directory({{0x1A010001, 0x1A, "Ethernet1/1", 10'000'000'000ull}});
  struct Case {
    const char* what;
    std::vector<uint8_t> reply;
  };
  // The two cut entries carry a length word that matches their bytes, so the entry itself must be
  // refused: 10 bytes are short of the fixed 14, and 24 leave 10 for a name of 11.
  const Case cases[] = {
      {"status not 0", reply_of(22, one)},
      {"shorter than its header", std::vector<uint8_t>(7, 0)},
      {"length past the reply", reply_of(0, one, +1)},
      {"entry cut in its fixed part", reply_of(0, one.substr(0, 10))},
      {"name past the entries", reply_of(0, one.substr(0, one.size() - 1))},
  };
  for (const Case& c : cases) {
    // A port already in the output shows that a refusal leaves the caller's vector as it was.
    std::vector<p::PortInfo> out = {{1, 1, "kept", 1}};
    EXPECT_FALSE(p::decode_port_directory(c.reply.data(), c.reply.size(), &out)) << c.what;
    ASSERT_EQ(out.size(), 1u) << c.what;
    EXPECT_EQ(out[0].name, "kept");
  }
}

TEST(PortList, CListCopiesWhatFitsAndFindsByName) {
  const std::string long_name(40, 'x');
  p::ifidx_set_ports({{0x22000001, 0x22, "port-channel1", 20'000'000'000ull},
                      {0x1A010002, 0x1A, "Ethernet1/2", 10'000'000'000ull},
                      {0x1A010001, 0x1A, long_name, 100'000'000ull}});
  ASSERT_EQ(ifidx_port_list(nullptr, 0), 3u);
  IfidxPort two[2] = {};
  // The result is the number of ports there are, not the number copied, so a caller sees from 3 >
  // 2 that its array was too small.
  ASSERT_EQ(ifidx_port_list(two, 2), 3u);
  EXPECT_EQ(two[0].if_index, 0x1A010001u);  // in if_index order
  EXPECT_EQ(std::string(two[0].name), long_name.substr(0, IFIDX_PORT_NAME_LEN - 1));
  EXPECT_EQ(two[1].speed_bps, 10'000'000'000ull);
  EXPECT_STREQ(two[1].name, "Ethernet1/2");

  IfidxPort port = {};
  ASSERT_EQ(ifidx_port_by_name("PORT-CHANNEL1", &port), 0u);
  EXPECT_EQ(port.if_index, 0x22000001u);
  EXPECT_EQ(port.type, 0x22);
  // The short forms an operator types, as the shell takes them.
  for (const char* name : {"e1/2", "eth1/02", "ETHERNET1/2"}) {
    // Cleared so that the match of the previous name can't pass for this one.
    port = {};
    EXPECT_EQ(ifidx_port_by_name(name, &port), 0u) << name;
    EXPECT_EQ(port.if_index, 0x1A010002u) << name;
  }
  ASSERT_EQ(ifidx_port_by_name("po1", &port), 0u);
  EXPECT_EQ(port.if_index, 0x22000001u);
  // A failed lookup must leave this value alone.
  port.if_index = 7;
  for (const char* name : {"Ethernet1/3", "e1", "po", "x1/2", "e1/2/3"})
    EXPECT_EQ(ifidx_port_by_name(name, &port), p::kIfidxErrNotFound) << name;
  EXPECT_EQ(port.if_index, 7u);
  EXPECT_EQ(ifidx_port_by_name(nullptr, &port), p::kIfidxErrBadArgument);
  p::ifidx_set_ports({});
}

}  // namespace
