// The big-endian reader/writer and the message layouts built on it.
#include <gtest/gtest.h>

#include "messages.h"
#include "wire/be.h"
#include "wire/messages.h"

namespace w = tallix::wire;
using tallix::test::Bytes;

namespace {

TEST(WireTest, StoresAndLoadsMostSignificantByteFirstAtAnyOffset) {
  // The fields start at offsets 1, 5 and 13, none aligned for its width. The zero bytes at both
  // ends show that no store writes outside its field.
  uint8_t buf[16] = {};
  w::store_u32(buf + 1, 0x01020304);
  w::store_u64(buf + 5, 0x1112131415161718ull);
  w::store_u16(buf + 13, 0xA1B2);
  EXPECT_EQ((Bytes{buf, buf + 16}),
            (Bytes{0, 1, 2, 3, 4, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0xA1, 0xB2, 0}));
  EXPECT_EQ(w::load_u32(buf + 1), 0x01020304u);
  EXPECT_EQ(w::load_u64(buf + 5), 0x1112131415161718ull);
  EXPECT_EQ(w::load_u16(buf + 13), 0xA1B2);
}

TEST(WireTest, APairOfU64GoesOutAsTwoFieldsInOrder) {
  uint8_t buf[19] = {};
  w::store_u64_pair(buf + 3, 0x0102030405060708ull, 0xF1F2F3F4F5F6F7F8ull);
  EXPECT_EQ((Bytes{buf, buf + 19}),
            (Bytes{0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8}));
  EXPECT_EQ(w::load_u64(buf + 3), 0x0102030405060708ull);
  EXPECT_EQ(w::load_u64(buf + 11), 0xF1F2F3F4F5F6F7F8ull);
}

TEST(WireTest, ByteViewRefusesEveryFieldThatDoesNotFitWhole) {
  uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  w::ByteView v(buf, sizeof buf);
  uint32_t x = 0;
  uint64_t y = 0;
  // 4 + 4 = 8 ends exactly at the end of the view and fits; one byte further does not.
  EXPECT_TRUE(v.u32(4, &x));
  EXPECT_EQ(x, 0x05060708u);
  EXPECT_FALSE(v.u32(5, &x));
  EXPECT_FALSE(v.u32(SIZE_MAX - 1, &x));  // offset + 4 would wrap
  EXPECT_TRUE(v.u64(0, &y));
  EXPECT_FALSE(v.u64(1, &y));
  // An empty range may start at the end of the view but not beyond it.
  EXPECT_TRUE(v.has(8, 0));
  EXPECT_FALSE(v.has(9, 0));
  // A null pointer makes the view empty, whatever length is passed with it.
  EXPECT_FALSE(w::ByteView(nullptr, 100).has(0, 1));
  // Bytes 6 to 9 would run past the end, so the result is empty, not cut to the two bytes left.
  EXPECT_EQ(v.sub(6, 4).size(), 0u);
}

TEST(WireTest, SizedComputesBasePlusUnitTimesCountWithoutWrapping) {
  uint64_t out = 0;
  EXPECT_TRUE(w::sized(53, 548, 2, 2000, &out));
  EXPECT_EQ(out, 53u + 2 * 548);
  EXPECT_FALSE(w::sized(53, 548, 0xFFFFFFFFull, 0xFFFFFFFFull, &out));
  EXPECT_FALSE(w::sized(53, 548, 0x7FFFFFFFull, 601, &out));
  // In 64 bits this sum would wrap to 2^64 - 495, which is below the limit, so comparing the
  // result alone would accept it.
  EXPECT_FALSE(w::sized(53, 548, ~0ull, ~0ull, &out));
  // The base counts against the limit even with no units: 53 exceeds 52.
  EXPECT_FALSE(w::sized(53, 548, 0, 52, &out));
  // The limit is inclusive: 53 + 548 = 601.
  EXPECT_TRUE(w::sized(53, 548, 1, 601, &out));
}

TEST(WireTest, CounterRequestHeaderIsPackedThirteenBytes) {
  Bytes b(13 + 32, 0);
  w::put_stats_request_header(b.data(), TALLIX_REQ_GET, 1, 300);
  w::put_key(b.data() + w::req::entry_off(0), TALLIX_KEY_INTF, 0x1A010005);
  // The single flag byte puts the count at offset 9, unaligned; 300 appears there as 01 2C.
  EXPECT_EQ(tallix::test::hex(Bytes(b.begin(), b.begin() + 21)),
            "00 00 00 03 00 00 00 01 01 00 00 01 2C 00 00 00 02 1A 01 00 05");
}

TEST(WireTest, SetRateHeaderIsFiveAlignedWords) {
  // Filled with FF so that a header word left unwritten would show.
  Bytes b(20, 0xFF);
  w::put_set_rate_header(b.data(), 500, 2);
  EXPECT_EQ(tallix::test::hex(b), "00 00 00 03 00 00 00 00 00 00 00 03 00 00 01 F4 00 00 00 02");
}

TEST(WireTest, VlanClearMessageCarriesOneTrailingEntry) {
  // The length is 12 + 32 * (n + 1): 44 for no ids, 140 for three, and 6444 for 200.
  EXPECT_EQ(w::vlan_clear::message_len(0), 44u);
  EXPECT_EQ(w::vlan_clear::message_len(3), 140u);
  EXPECT_EQ(w::vlan_clear::kBufferLen, 6444u);
  Bytes b(12, 0);
  w::put_vlan_clear_header(b.data(), TALLIX_VLAN_CLEAR_ALL, 0);
  EXPECT_EQ(tallix::test::hex(b), "00 00 00 02 00 00 00 03 00 00 00 00");
}

TEST(WireTest, RecordOffsetsMatchTheLayout) {
  EXPECT_EQ(w::rec::counter_off(w::rec::kMplsUcastPacketsIn), 268u);
  EXPECT_EQ(w::rec::counter_off(w::rec::kL3Ipv6McastPacketsOut), 220u);
  EXPECT_EQ(w::rec::counter_off(w::rec::kVlanL3UcastPacketsOut), 252u);
  EXPECT_EQ(w::rec::avg_off(w::rec::kAvgMplsPacketsOutOff, 2), 528u);
  EXPECT_EQ(w::rec::sample_rate_off(2), 544u);
  // One 548-byte record after the reply's 53-byte header ends at 601, which is also the clear
  // reply's length; after the list's 4-byte count it ends at 552.
  EXPECT_EQ(w::reply::record_off(1), 601u);
  EXPECT_EQ(w::list::record_off(1), 552u);
  EXPECT_EQ(w::kClearReplyLen, 601u);
}

}  // namespace
