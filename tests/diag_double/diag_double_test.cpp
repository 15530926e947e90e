// What the diagnostics commands and the TLV builder hand to the platform's
// facilities, seen through recording doubles.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform_double.h"
#include "wire/be.h"

namespace d = tallix::test::dbl;
using tallix::wire::load_u32;

namespace {

// Runs the command handlers and the TLV builder, then compares the arguments that reached the
// doubles with the expected ones. A test sets the results it wants in d::doubles() before the call
// and reads the recorded calls afterwards. That state is shared by the whole process, so it is
// reset before each test; otherwise calls from an earlier test would upset the counts.
class DoubleTest : public ::testing::Test {
 protected:
  void SetUp() override { d::reset_doubles(); }
};

// Standard output of a call, byte for byte.
template <typename F>
std::string stdout_of(F f) {
  // Text already buffered must reach the real output before descriptor 1 is redirected, or it
  // would end up in the capture.
  std::fflush(stdout);
  char path[] = "/tmp/tallix-double-XXXXXX";
  int fd = mkstemp(path);
  // The open descriptor keeps the file alive, so nothing is left behind in /tmp once it is closed.
  unlink(path);
  int saved = dup(1);
  dup2(fd, 1);
  f();
  // Flushed while descriptor 1 still points at the file; after the restore, the text would go to
  // the real output.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  std::string out;
  char buf[512];
  ssize_t n;
  // Descriptors made by dup2 share one file offset, which the writes have left at the end. pread
  // takes its own offset and so reads from the start.
  for (off_t off = 0; (n = pread(fd, buf, sizeof buf, off)) > 0; off += n)
    out.append(buf, static_cast<size_t>(n));
  close(fd);
  return out;
}

TEST_F(DoubleTest, DumpCommandsPassHandleAddressRecordLengthAndName) {
  uint32_t id = 9;
  CliParam value{2, 0x40100001u, 4, &id};
  CliParam* params[] = {&value};
  CliContext ctx{};
  ctx.xport_handle = 0xABCD;
  ctx.cmd_word = 4;
  ctx.param_count = 1;
  ctx.params = params;
  d::doubles().dump_result = -5;  // never looked at
  EXPECT_EQ(tallix_cli_show_memstats(&ctx), 0);
  EXPECT_EQ(tallix_cli_debug_show_all(&ctx), 0);
  ctx.cmd_word = 2;
  EXPECT_EQ(tallix_cli_show_fsmlog(&ctx), 0);

  const auto& calls = d::doubles().dumps;
  // Fatal on a mismatch, because the loop below indexes three calls.
  ASSERT_EQ(calls.size(), 3u);
  const char* names[] = {"dunvel_dump_memstats", "tallix_debug_eng_print_all", "zo_fsm_dump_fsm_log"};
  const size_t lens[] = {16, 12, 12};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(calls[i].handle, 0xABCDu);
    EXPECT_EQ(calls[i].service.node, 0xFE000000u);
    EXPECT_EQ(calls[i].service.service, 399u);
    EXPECT_EQ(calls[i].routine, names[i]);
    EXPECT_EQ(calls[i].args.size(), lens[i]);
  }
  EXPECT_EQ(load_u32(calls[0].args.data() + 4), 1u);
  EXPECT_EQ(load_u32(calls[1].args.data()), 2u);
  // The parameter's value, id = 9, arrives as the second word of the record.
  EXPECT_EQ(load_u32(calls[1].args.data() + 4), 9u);
}

// A negative and a large positive result are both tried, so a handler that turned either into a
// plain status would be caught. The two commands differ only in the selector, 2 or 1.
TEST_F(DoubleTest, HistoryCommandsHandOnTheirOwnContextAndReturnTheResultUnchanged) {
  CliContext ctx{};
  ctx.cmd_word = 399;
  d::doubles().hist_result = -77;
  EXPECT_EQ(tallix_qorth_show_hist_sysev(&ctx), -77);
  d::doubles().hist_result = 0x418D0001;
  EXPECT_EQ(tallix_qorth_show_hist_debug(&ctx), 0x418D0001);
  const auto& calls = d::doubles().hists;
  ASSERT_EQ(calls.size(), 2u);
  for (const auto& c : calls) {
    EXPECT_EQ(c.ctx, &ctx);
    EXPECT_EQ(c.instance.node, 0xFE000000u);
    EXPECT_EQ(c.instance.service, 399u);
    EXPECT_EQ(c.id, 541u);
    EXPECT_EQ(c.flags, 0u);
  }
  EXPECT_EQ(calls[0].selector, 2u);
  EXPECT_EQ(calls[1].selector, 1u);
}

// Owns a zeroed list of n entries typed 0 to n - 1, so that the order of the appends can be told
// from the types.
struct List {
  explicit List(uint32_t n)
      : mem(static_cast<LifCntrList*>(std::calloc(1, sizeof(LifCntrList) + n * sizeof(LifCntrEntry)))) {
    mem->count = n;
    for (uint32_t k = 0; k < n; ++k) mem->entry[k].tlv_type = static_cast<uint16_t>(k);
  }
  ~List() { std::free(mem); }
  LifCntrList* mem;
};

// The block's size comes from the TLV library's own padded size (24 here,
// not the stand-in's 20), and each append gets the array start, its room,
// the entry's type, 16, the entry's own value bytes and 1.
TEST_F(DoubleTest, BuilderSizesTheBlockFromTheLibraryAndAppendsEachEntry) {
  StatsTlvMsgHeader* msg = nullptr;
  tallix_init_tlv_msg(&msg);
  List list(3);
  LifCntrsDesc desc{1, 0, 0, 0};
  EXPECT_EQ(tallix_get_tlv_size(list.mem), 4u + 3 * 24);
  EXPECT_EQ(tallix_build_and_add_tlv_to_msg(list.mem, &desc, msg), 0u);
  // The message is 8 bytes, then a block of 12 bytes plus the 76 counted above: 96 in all.
  EXPECT_EQ(load_u32(tallix_stats_msg_buf), 8u + 16 + 3 * 24);
  for (uint32_t arg : d::doubles().size_args) EXPECT_EQ(arg, 16u);
  const auto& calls = d::doubles().appends;
  ASSERT_EQ(calls.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(calls[k].array, tallix_stats_msg_buf + 8 + 12);
    // The array starts at byte 20 and has 76 bytes of room, so it ends exactly at the message's
    // 96.
    EXPECT_EQ(calls[k].room, 4u + 3 * 24);
    EXPECT_EQ(calls[k].type, k);
    EXPECT_EQ(calls[k].value_len, 16u);
    // Compares addresses: the builder must pass the entry's own bytes, not a copy.
    EXPECT_EQ(calls[k].value, list.mem->entry[k].value);
    EXPECT_EQ(calls[k].flags, 1u);
  }
}

TEST_F(DoubleTest, AnAppendErrorPartWayStopsTheBlockButKeepsIt) {
  StatsTlvMsgHeader* msg = nullptr;
  tallix_init_tlv_msg(&msg);
  List list(5);
  LifCntrsDesc desc{1, 0, 0, 0};
  d::doubles().fail_append_at = 2;
  d::doubles().fail_code = 0x40B00002;
  uint32_t rc = 0;
  const std::string out = stdout_of([&] { rc = tallix_build_and_add_tlv_to_msg(list.mem, &desc, msg); });
  EXPECT_EQ(rc, 0x40B00002u);
  EXPECT_EQ(out, "Error adding tlv type: error 0x40b00002");
  EXPECT_EQ(d::doubles().appends.size(), 2u);  // the rest is not appended
  // The lengths still cover all five entries: 16 + 5 * 24 = 136 for the block, and 144 with the 8
  // bytes before it.
  EXPECT_EQ(load_u32(tallix_stats_msg_buf), 8u + 16 + 5 * 24);
  EXPECT_EQ(load_u32(tallix_stats_msg_buf + 4), 1u);
  EXPECT_EQ(load_u32(tallix_stats_msg_buf + 8), 16u + 5 * 24);
}

}  // namespace
