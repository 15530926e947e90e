// The TLV statistics message builder, over the stand-in TLV library (a TLV
// with a 16-byte value takes 20 bytes of an array).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "capture.h"
#include "tallix/tallix.h"
#include "tallix_platform/tlv_format.h"
#include "wire/be.h"

namespace p = tallix::platform;
using tallix::wire::load_u16;
using tallix::wire::load_u32;
using tallix::wire::store_u32;

namespace {

// A 4-byte TLV header plus the 16-byte value, already a multiple of four.
constexpr uint32_t kP = 20;  // tlv_padded_size(16) of the stand-in
// The longest message the builder may produce, one byte less than the 0x80000 bytes of the buffer.
constexpr uint32_t kLimit = 0x7FFFF;

// A LifCntrList of the given types in malloc'd memory; entry k's value bytes
// are k*16 .. k*16+15 so that every TLV's value is recognisable.
struct List {
  // The entries follow the list header in the same allocation, hence one block sized by the number
  // of types. calloc leaves the fields not set here at zero.
  explicit List(std::vector<uint16_t> types) {
    const size_t bytes = sizeof(LifCntrList) + types.size() * sizeof(LifCntrEntry);
    mem.reset(static_cast<LifCntrList*>(std::calloc(1, bytes)));
    mem->count = static_cast<uint32_t>(types.size());
    for (size_t k = 0; k < types.size(); ++k) {
      mem->entry[k].tlv_type = types[k];
      // The pattern is cut to a byte, so it repeats after 16 entries: entry 16 has the same values
      // as entry 0.
      for (size_t b = 0; b < 16; ++b) mem->entry[k].value[b] = static_cast<uint8_t>(k * 16 + b);
    }
  }
  // Only the count: for counts whose entries must never be read.
  static List count_only(uint32_t count) {
    // Memory is allocated for the header alone and the count is raised afterwards. Reading any
    // entry of such a list would run past the allocation, so it suits only calls that must refuse
    // the count first.
    List l({});
    l.mem->count = count;
    return l;
  }
  const LifCntrList* get() const { return mem.get(); }
  // Memory from calloc has to go back through free, not through the delete that unique_ptr uses by
  // default.
  struct Free {
    void operator()(LifCntrList* l) const { std::free(l); }
  };
  std::unique_ptr<LifCntrList, Free> mem;
};

// The message lives in the global tallix_stats_msg_buf, so tests share it and check it as raw
// bytes. It starts with two big-endian words, the total length and the number of blocks; the
// blocks follow from byte 8.
class TlvBuilderTest : public ::testing::Test {
 protected:
  // `msg` is still null here, which makes the init wipe the shared buffer and start afresh. That
  // keeps one test's blocks out of the next.
  void SetUp() override { tallix_init_tlv_msg(&msg); }

  // The total includes the 8-byte message header, so an empty message reads 8.
  uint32_t msg_len() const { return load_u32(tallix_stats_msg_buf); }
  uint32_t block_count() const { return load_u32(tallix_stats_msg_buf + 4); }
  // Writes the length behind the builder's back; the block count stays as it was.
  void set_msg_len(uint32_t v) { store_u32(tallix_stats_msg_buf, v); }
  // Copies the whole buffer, not just the used part, so stray writes past the message are noticed
  // as well.
  std::vector<uint8_t> snapshot() const {
    return std::vector<uint8_t>(tallix_stats_msg_buf, tallix_stats_msg_buf + sizeof tallix_stats_msg_buf);
  }

  StatsTlvMsgHeader* msg = nullptr;
  // Distinct values, so that each field can be recognised at its place in a block. The third one
  // is the counter kind.
  LifCntrsDesc desc{0x01020304, 0xA1, 1, 0xB2};
};

TEST_F(TlvBuilderTest, InitWipesTheBufferAndStartsAnEmptyMessage) {
  // SetUp has already cleared the buffer, so it is dirtied first to make the wipe observable.
  std::memset(tallix_stats_msg_buf, 0xEE, sizeof tallix_stats_msg_buf);
  StatsTlvMsgHeader* fresh = nullptr;
  tallix_init_tlv_msg(&fresh);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(fresh), tallix_stats_msg_buf);
  EXPECT_EQ(msg_len(), 8u);
  EXPECT_EQ(block_count(), 0u);
  std::vector<uint8_t> zeros(sizeof tallix_stats_msg_buf - 8, 0);
  EXPECT_EQ(std::memcmp(tallix_stats_msg_buf + 8, zeros.data(), zeros.size()), 0);
}

TEST_F(TlvBuilderTest, InitWithAMessageUnderWayChangesNothingEvenWhenFull) {
  List big = List(std::vector<uint16_t>(1000, 1));
  // Adds blocks of 16 + 1000 * 20 = 20016 bytes until one is refused, which happens after 26 of
  // them.
  while (tallix_build_and_add_tlv_to_msg(big.get(), &desc, msg) == 0) {
  }
  const auto before = snapshot();
  // A pointer that is already set means a message under way: the init must neither move it nor
  // clear the blocks.
  StatsTlvMsgHeader* same = msg;
  tallix_init_tlv_msg(&same);
  EXPECT_EQ(same, msg);
  EXPECT_TRUE(snapshot() == before);
  tallix_init_tlv_msg(nullptr);  // no caller pointer at all: nothing to do
  EXPECT_TRUE(snapshot() == before);
}

TEST_F(TlvBuilderTest, EmptyListAppendsASixteenByteBlock) {
  List empty({});
  EXPECT_EQ(tallix_build_and_add_tlv_to_msg(empty.get(), &desc, msg), 0u);
  // The 16 bytes are 12 of block header and the 4-byte used word of an empty TLV array.
  EXPECT_EQ(msg_len(), 8u + 16u);
  EXPECT_EQ(block_count(), 1u);
  const uint8_t* b = tallix_stats_msg_buf + 8;
  EXPECT_EQ(load_u32(b), 16u);
  EXPECT_EQ(load_u32(b + 4), 0x01020304u);
  EXPECT_EQ(b[8], 0xA1);
  EXPECT_EQ(b[9], 1);
  EXPECT_EQ(b[10], 0xB2);
  EXPECT_EQ(b[11], 0);
  EXPECT_EQ(load_u32(b + 12), 0u);  // the array holds no TLV
}

// A block holds its length, the descriptor fields and, from byte 12, the TLV array. Two blocks
// with different descriptors show that the second neither overlaps nor alters the first.
TEST_F(TlvBuilderTest, BlocksFollowOneAnotherWithTheirTlvsInOrder) {
  List first({0, 5, 7});
  List second({3});
  LifCntrsDesc d2{77, 1, 2, 3};
  ASSERT_EQ(tallix_build_and_add_tlv_to_msg(first.get(), &desc, msg), 0u);
  ASSERT_EQ(tallix_build_and_add_tlv_to_msg(second.get(), &d2, msg), 0u);
  EXPECT_EQ(block_count(), 2u);
  // 8 + 76 + 36 = 120 bytes for three TLVs and then one.
  EXPECT_EQ(msg_len(), 8u + (16 + 3 * kP) + (16 + kP));

  const uint8_t* b = tallix_stats_msg_buf + 8;
  ASSERT_EQ(load_u32(b), 16 + 3 * kP);
  const uint8_t* arr = b + 12;
  // The used word leaves itself out: 60 for three TLVs, within a block of 76.
  EXPECT_EQ(load_u32(arr), 3 * kP);
  const uint16_t types[] = {0, 5, 7};
  for (size_t k = 0; k < 3; ++k) {
    // Skips the used word, then k whole TLVs of 20 bytes each.
    const uint8_t* tlv = arr + 4 + k * kP;
    EXPECT_EQ(load_u16(tlv), types[k]);
    EXPECT_EQ(load_u16(tlv + 2), 16u);
    EXPECT_EQ(std::memcmp(tlv + 4, first.get()->entry[k].value, 16), 0);
  }
  // The block length is the only link to the next block, so a reader steps from one to the next by
  // adding it.
  const uint8_t* b2 = b + load_u32(b);
  EXPECT_EQ(load_u32(b2), 16 + kP);
  EXPECT_EQ(load_u32(b2 + 4), 77u);
  EXPECT_EQ(b2[9], 2);
  EXPECT_EQ(load_u16(b2 + 12 + 4), 3u);
}

// One list of types for one counter kind, with the TLVs that survive and the lines printed for the
// rest.
struct SkipCase {
  const char* name;
  // Replaces the kind in the fixture's descriptor; the kind selects the maximum the types are held
  // against.
  uint8_t kind;
  std::vector<uint16_t> types;
  std::vector<uint16_t> appended;  // the TLV types that end up in the array
  std::string printed;
  friend void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.name; }
};

class TlvSkipTest : public TlvBuilderTest, public ::testing::WithParamInterface<SkipCase> {};

// The maximum is 8 for each kind, so 7 is kept and 8 is skipped. A skipped type does not make the
// call fail: it returns 0 and the block is added.
TEST_P(TlvSkipTest, TypesAtOrAboveTheKindsMaximumAreSkippedWithALineEach) {
  const SkipCase& c = GetParam();
  List list(c.types);
  desc.cntr_kind = c.kind;
  tallix::test::StdoutCapture out;
  EXPECT_EQ(tallix_build_and_add_tlv_to_msg(list.get(), &desc, msg), 0u);
  EXPECT_EQ(out.take(), c.printed);
  const uint32_t n = static_cast<uint32_t>(c.types.size());
  // The length follows the count of the list, not the TLVs appended. For types {1, 8, 2} the
  // message is 8 + 16 + 60 = 84 bytes while the array's used word says 40, leaving 20 bytes at the
  // block's end unused.
  EXPECT_EQ(msg_len(), 8 + 16 + n * kP);  // full length, skipped room unused
  EXPECT_EQ(block_count(), 1u);
  const uint8_t* arr = tallix_stats_msg_buf + 8 + 12;
  // This word, not the block length, tells a reader where the TLVs stop.
  ASSERT_EQ(load_u32(arr), c.appended.size() * kP);
  for (size_t k = 0; k < c.appended.size(); ++k) EXPECT_EQ(load_u16(arr + 4 + k * kP), c.appended[k]);
}

INSTANTIATE_TEST_SUITE_P(Cases, TlvSkipTest,
                         ::testing::Values(SkipCase{"AllSkipped",
                                                    0,
                                                    {8, 9, 0xFFFF},
                                                    {},
                                                    "tallix_build_tlv_msg() Error tlv type 8\n"
                                                    "tallix_build_tlv_msg() Error tlv type 9\n"
                                                    "tallix_build_tlv_msg() Error tlv type 65535\n"},
                                           SkipCase{"MixedKeepsTheOthersInOrder",
                                                    2,
                                                    {1, 8, 2},
                                                    {1, 2},
                                                    "tallix_build_tlv_msg() Error tlv type 8\n"},
                                           SkipCase{"SevenIsTheLastAllowed", 1, {7}, {7}, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A starting message length, the number of entries to add and the expected return code.
struct LimitCase {
  const char* name;
  uint32_t msg_len;
  uint32_t count;
  uint32_t result;
  friend void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }
};

class TlvLimitTest : public TlvBuilderTest, public ::testing::WithParamInterface<LimitCase> {};

// The message is grown to msg_len by hand: real blocks are multiples of 4
// long, so they never land on the odd limit itself.
TEST_P(TlvLimitTest, ABlockFitsWhileTheNewLengthIsAtMostTheLimit) {
  const LimitCase& c = GetParam();
  set_msg_len(c.msg_len);
  // Counts above 1000 get a header-only list. Those cases must be refused from the count alone,
  // before an entry is read. The largest ones would need gigabytes, and 214748365 entries give 16
  // + 20 * N = 2^32 + 20, which 32-bit arithmetic would take for a 20-byte block.
  List list = c.count <= 1000 ? List(std::vector<uint16_t>(c.count, 1)) : List::count_only(c.count);
  // Taken after the length was set by hand; otherwise that change itself would look like a write
  // by the builder.
  const auto before = snapshot();
  EXPECT_EQ(tallix_build_and_add_tlv_to_msg(list.get(), &desc, msg), c.result);
  if (c.result == 0) {
    // For the empty block, kLimit - 16 + 16 lands on the limit and is accepted; a start one byte
    // higher is refused.
    EXPECT_EQ(msg_len(), c.msg_len + 16 + c.count * kP);
    EXPECT_LE(msg_len(), kLimit);
    // Only the length was grown by hand, so the block added here is the first one counted.
    EXPECT_EQ(block_count(), 1u);
  } else {
    EXPECT_TRUE(snapshot() == before) << "a refused block changed the message";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlvLimitTest,
    ::testing::Values(LimitCase{"EmptyBlockEndsExactlyAtTheLimit", kLimit - 16, 0, 0},
                      LimitCase{"EmptyBlockOneBytePast", kLimit - 15, 0, TALLIX_E_MSG_FULL},
                      LimitCase{"FullBlockEndsExactlyAtTheLimit", kLimit - 16 - 3 * kP, 3, 0},
                      LimitCase{"FullBlockOneBytePast", kLimit - 15 - 3 * kP, 3, TALLIX_E_MSG_FULL},
                      LimitCase{"MessageAtTheWholeBuffer", 0x80000, 0, TALLIX_E_MSG_FULL},
                      // Counts whose 32-bit block length would pass the
                      // buffer or wrap to a small value (16 + 20*N mod 2^32).
                      LimitCase{"CountPastTheBuffer", 8, (kLimit - 8 - 16) / kP + 1, TALLIX_E_MSG_FULL},
                      LimitCase{"CountWrapsToTwentyBytes", 8, 214748365u, TALLIX_E_MSG_FULL},
                      LimitCase{"LargestCount", 8, 0xFFFFFFFFu, TALLIX_E_MSG_FULL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlvBuilderTest, FillingTheMessageStopsAtTheLimitAndLeavesItWalkable) {
  List big = List(std::vector<uint16_t>(1000, 3));
  uint32_t rc = 0, blocks = 0;
  while ((rc = tallix_build_and_add_tlv_to_msg(big.get(), &desc, msg)) == 0) ++blocks;
  EXPECT_EQ(rc, TALLIX_E_MSG_FULL);
  // 524279 bytes after the header divided by 20016 gives 26 whole blocks.
  EXPECT_EQ(blocks, (kLimit - 8) / (16 + 1000 * kP));
  EXPECT_EQ(block_count(), blocks);
  // Follows the block lengths from the end of the header; they must add up to exactly the message
  // length, with no gap or leftover of a refused block.
  uint32_t off = 8;
  for (uint32_t i = 0; i < blocks; ++i) off += load_u32(tallix_stats_msg_buf + off);
  EXPECT_EQ(off, msg_len());
  // Room for a small block is still there.
  List small({1});
  // 3863 bytes are left and this block takes 36. A refusal for size therefore does not close the
  // message to smaller blocks.
  EXPECT_EQ(tallix_build_and_add_tlv_to_msg(small.get(), &desc, msg), 0u);
}

TEST_F(TlvBuilderTest, MissingOrBadInputIsRefusedAndNothingIsWritten) {
  List list({1, 2});
  LifCntrsDesc bad_kind = desc;
  // There are three kinds, 0 to 2, so 3 is the first one without a table.
  bad_kind.cntr_kind = 3;
  // A header that looks like a message but is not the library's buffer.
  alignas(4) uint8_t elsewhere[64] = {0, 0, 0, 8};
  std::vector<uint8_t> elsewhere_before(elsewhere, elsewhere + sizeof elsewhere);
  // Points into the library's buffer but not at its start, so a mere range check on the pointer
  // would let it through.
  auto* inside = reinterpret_cast<StatsTlvMsgHeader*>(tallix_stats_msg_buf + 8);

  struct Case {
    const LifCntrList* list;
    const LifCntrsDesc* desc;
    StatsTlvMsgHeader* msg;
  } cases[] = {{nullptr, &desc, msg},
               {list.get(), &desc, nullptr},
               {list.get(), &bad_kind, msg},
               {list.get(), nullptr, msg},
               {list.get(), &desc, reinterpret_cast<StatsTlvMsgHeader*>(elsewhere)},
               {list.get(), &desc, inside}};
  // One snapshot serves all the cases, since none of them may write.
  const auto before = snapshot();
  for (const Case& c : cases)
    EXPECT_EQ(tallix_build_and_add_tlv_to_msg(c.list, c.desc, c.msg), TALLIX_E_INVALID);
  EXPECT_TRUE(snapshot() == before);
  EXPECT_TRUE(std::vector<uint8_t>(elsewhere, elsewhere + sizeof elsewhere) == elsewhere_before);
}

TEST_F(TlvBuilderTest, MessageLengthOutsideTheBufferIsRefused) {
  List list({1});
  // 0 and 7 are shorter than the 8-byte header, 0x80001 is one past the buffer, and 0xFFFFFFF0
  // plus a 16-byte block would wrap to 0. A length of exactly 0x80000 is a different case: it
  // reads as full, not as invalid.
  for (uint32_t bad : {0u, 7u, 0x80001u, 0xFFFFFFF0u}) {
    set_msg_len(bad);
    const auto before = snapshot();
    EXPECT_EQ(tallix_build_and_add_tlv_to_msg(list.get(), &desc, msg), TALLIX_E_INVALID) << bad;
    EXPECT_TRUE(snapshot() == before) << bad;
  }
}

// The size is 4 + 20 * count. For 214748365 entries that is 2^32 + 8, which would wrap to 8, so
// UINT32_MAX is returned instead. A null list gives 0, unlike an empty one, which still needs its
// 4-byte used word.
TEST(TlvSizeTest, RoomOfTheArraySaturatesInsteadOfWrapping) {
  EXPECT_EQ(tallix_get_tlv_size(nullptr), 0u);
  struct Case {
    uint32_t count;
    uint32_t size;
  } cases[] = {{0, 4}, {3, 4 + 3 * kP}, {214748365u, UINT32_MAX}, {0xFFFFFFFFu, UINT32_MAX}};
  for (const Case& c : cases) {
    // The count is set with no entries behind it, so the size has to come from the count alone.
    LifCntrList l{};
    l.count = c.count;
    EXPECT_EQ(tallix_get_tlv_size(&l), c.size) << c.count;
  }
}

TEST(TlvTypeTest, TablesAndLookup) {
  for (int kind = 0; kind < 3; ++kind) {
    EXPECT_EQ(tallix_cntr_type_max[kind], 8u);
    // Each kind's table maps an index to itself, so valid lookups return the index.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(tlv_type_tbl[kind][i], i);
  }
  // The kind is judged before the index: {3, 8} is wrong in both and gives 0x13, the code for a
  // bad kind. 0x15 appears only when the kind is valid and the index is 8 or more.
  struct Case {
    uint8_t kind;
    uint32_t index;
    uint16_t type;
  } cases[] = {
      {3, 0, 0x13}, {3, 8, 0x13}, {255, 0xFFFFFFFF, 0x13}, {2, 8, 0x15}, {0, 0xFFFFFFFF, 0x15}, {1, 5, 5},
      {0, 0, 0},    {2, 7, 7}};
  for (const Case& c : cases) {
    LifCntrsDesc d{0, 0, c.kind, 0};
    EXPECT_EQ(tallix_lif_cntrs_get_tlv_type(&d, c.index), c.type) << int{c.kind} << "/" << c.index;
  }
  // No descriptor is answered with the same code as a bad kind.
  EXPECT_EQ(tallix_lif_cntrs_get_tlv_type(nullptr, 0), 0x13);
}

}  // namespace
