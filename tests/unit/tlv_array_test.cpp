// The stand-in TLV library: sizes and appends in its array format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tallix/platform.h"
#include "tallix_platform/tlv_format.h"
#include "wire/be.h"

namespace p = tallix::platform;
using tallix::wire::load_u16;
using tallix::wire::load_u32;
using tallix::wire::store_u32;

namespace {

// The size is the 4-byte header plus the value, rounded up: 17 + 4 = 21 becomes 24. A value of
// 0x10000 bytes no longer fits the 16-bit length field, and UINT32_MAX reports that.
TEST(TlvArrayTest, PaddedSizeIsHeaderAndValueRoundedUpToFour) {
  struct Case {
    uint32_t value_len, size;
  } cases[] = {{0, 4},
               {1, 8},
               {4, 8},
               {16, 20},
               {17, 24},
               {0xFFFF, 0x10004},
               {0x10000, UINT32_MAX},
               {UINT32_MAX, UINT32_MAX}};
  for (const Case& c : cases) EXPECT_EQ(tlv_padded_size(c.value_len), c.size) << c.value_len;
}

TEST(TlvArrayTest, AppendsFollowTheUsedWordBigEndianAndPadded) {
  // Room for the used word (4), a TLV with 3 value bytes (8) and one with 16 (20). The 0xEE fill
  // makes a pad byte that was not zeroed visible.
  std::vector<uint8_t> array(4 + 8 + 20, 0xEE);
  store_u32(array.data(), 0);
  const uint8_t three[3] = {1, 2, 3};
  uint8_t sixteen[16];
  for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<uint8_t>(0x40 + i);

  // The room of 32 includes the used word itself, while the used word counts only the TLVs: 8 + 20
  // = 28.
  ASSERT_EQ(tlv_padded_append(array.data(), 32, 0x0102, 3, three, p::kTlvFlagZeroPad), 0u);
  ASSERT_EQ(tlv_padded_append(array.data(), 32, 7, 16, sixteen, p::kTlvFlagZeroPad), 0u);
  const std::vector<uint8_t> want = {0,    0,    0,    28,  // used
                                     0x01, 0x02, 0,    3,    1,    2,    3,    0,  // type, length, value, pad
                                     0,    7,    0,    16,   0x40, 0x41, 0x42, 0x43, 0x44, 0x45,
                                     0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F};
  EXPECT_EQ(array, want);
}

TEST(TlvArrayTest, WithoutTheZeroPadFlagPaddingKeepsItsBytes) {
  std::vector<uint8_t> array(12, 0xEE);
  store_u32(array.data(), 0);
  const uint8_t one = 9;
  ASSERT_EQ(tlv_padded_append(array.data(), 12, 1, 1, &one, 0), 0u);
  EXPECT_EQ(array[8], 9);
  EXPECT_EQ(array[9], 0xEE);
  EXPECT_EQ(array[11], 0xEE);
  // Padding counts as used even when it is not cleared: 4 header bytes, 1 value byte and 3 of
  // padding.
  EXPECT_EQ(load_u32(array.data()), 8u);
}

TEST(TlvArrayTest, RefusedAppendsLeaveTheArrayAsItWas) {
  const uint8_t v[16] = {};
  struct Case {
    const char* what;
    uint32_t used;  // the used word before the append
    // Counts the used word too: a 16-byte value needs 4 + 20 = 24, so 23 is one short.
    uint32_t room;
    uint32_t value_len;
    bool null_value;
    uint32_t code;
  } cases[] = {
      {"exactly fits", 0, 24, 16, false, 0},
      {"one byte short", 0, 23, 16, false, p::kTlvErrNoRoom},
      {"full array", 20, 24, 16, false, p::kTlvErrNoRoom},
      {"used word past the room", 24, 24, 0, false, p::kTlvErrBadArray},
      {"used word not aligned", 2, 24, 0, false, p::kTlvErrBadArray},
      {"room below the used word's own", 0, 3, 0, false, p::kTlvErrBadArray},
      {"used word near the top of u32", 0xFFFFFFFC, 24, 0, false, p::kTlvErrBadArray},
      {"value longer than a u16", 0, 24, 0x10000, false, p::kTlvErrBadArgument},
      {"null value", 0, 24, 16, true, p::kTlvErrBadArgument},
  };
  for (const Case& c : cases) {
    // Larger than the room in each case, so a write beyond the room would still land in the vector
    // and show up in the comparison.
    std::vector<uint8_t> array(32, 0);
    store_u32(array.data(), c.used);
    const auto before = array;
    // `v` has only 16 bytes, so the 0x10000 case relies on the length being refused before the
    // value is read.
    EXPECT_EQ(tlv_padded_append(array.data(), c.room, 1, c.value_len, c.null_value ? nullptr : v, 1), c.code)
        << c.what;
    if (c.code != 0) {
      EXPECT_EQ(array, before) << c.what;
    }
  }
  // Checked apart from the table because there are no array bytes to compare.
  EXPECT_EQ(tlv_padded_append(nullptr, 24, 1, 16, v, 1), p::kTlvErrBadArgument);
}

}  // namespace
