// The stand-in command-line framework.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tallix/cli.h"
#include "tallix_platform/cli_command.h"

namespace p = tallix::platform;

namespace {

// Covers lookup by attribute id and both ways of walking the arguments in order.
TEST(CliFrameworkTest, ArgumentsByAttributeAndInOrder) {
  p::CliCommand cmd(9, 3);
  cmd.arg_u32(0x0C65003D, 0x1A010005).keyword(0x0165003E).arg_u32(0x14650040, 500);
  CliContext* ctx = cmd.ctx();
  EXPECT_EQ(ctx->xport_handle, 9u);
  EXPECT_EQ(ctx->cmd_word, 3u);
  // Asserted because the next lines dereference params[1] and params[2].
  ASSERT_EQ(ctx->param_count, 3);
  EXPECT_EQ(ctx->params[2]->attr_id, 0x14650040u);
  EXPECT_EQ(ctx->params[1]->kind, p::kCliKindKeyword);
  CliRequest* req = cli_request_handle_get(ctx);
  ASSERT_NE(req, nullptr);

  void* value = nullptr;
  uint32_t len = 0, v = 0;
  ASSERT_EQ(cli_arg_get(req, 0x14650040, &value, &len), 0);
  // memcpy reads the value without assuming that the pointer is aligned for a uint32_t.
  std::memcpy(&v, value, 4);
  EXPECT_EQ(v, 500u);
  EXPECT_EQ(cli_arg_get(req, 0x0165003E, &value, &len), 0);
  EXPECT_NE(cli_arg_get(req, 0x12345678, &value, &len), 0);

  // The lookups above do not move this cursor, so it still starts at the first argument.
  ASSERT_EQ(cli_arg_next(req, &value, &len), 0);
  std::memcpy(&v, value, 4);
  EXPECT_EQ(v, 0x1A010005u);
  // This walk has a cursor of its own: it starts at the first argument although cli_arg_next has
  // already returned it. It gives back the attribute id, and 0 with a null value after the last
  // argument.
  EXPECT_EQ(cli_reply_arg_next(req, &value, &len), 0x0C65003Du);
  EXPECT_EQ(cli_reply_arg_next(req, &value, &len), 0x0165003Eu);
  EXPECT_EQ(cli_reply_arg_next(req, &value, &len), 0x14650040u);
  EXPECT_EQ(cli_reply_arg_next(req, &value, &len), 0u);
  EXPECT_EQ(value, nullptr);
}

TEST(CliFrameworkTest, VlanRangeListValueIsInHostOrder) {
  p::CliCommand cmd;
  cmd.vlan_ranges(0x13030004, {{10, 11}, {20, 20}});
  void* value = nullptr;
  uint32_t len = 0;
  ASSERT_EQ(cli_reply_arg_next(cmd.request(), &value, &len), 0x13030004u);
  const auto* list = static_cast<const uint32_t*>(value);
  // Word 1 is the number of ranges, and the inclusive first and last ids follow in pairs from word
  // 2.
  EXPECT_EQ(list[1], 2u);
  EXPECT_EQ(list[2], 10u);
  EXPECT_EQ(list[3], 11u);
  EXPECT_EQ(list[4], 20u);
  EXPECT_EQ(list[5], 20u);
}

TEST(CliFrameworkTest, PrintCollectsAndFlushHandsTheReplyToTheSink) {
  p::CliCommand cmd;
  std::string sunk;
  cmd.set_sink([&](std::string_view s) { sunk += s; });
  CliRequest* req = cmd.request();
  cli_print(req, "Vlan Id %s \n", "10");
  std::string big(1000, 'x');
  cli_print(req, "%s|", big.c_str());
  EXPECT_EQ(sunk, "");
  // "Vlan Id 10 \n" is 12 characters, and the long line is 1000 plus the bar. The length shows
  // that formatting does not cut long text.
  EXPECT_EQ(cmd.pending_text().size(), 12u + 1001u);
  cli_print_flush(req);
  EXPECT_EQ(sunk, "Vlan Id 10 \n" + big + "|");
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(cmd.pending_text(), "");
}

TEST(CliFrameworkTest, ReplyTextStopsAtItsLimitWithALineSayingSo) {
  tallix::platform::CliCommand cmd;
  cmd.set_reply_limit(100);
  std::string sunk;
  cmd.set_sink([&](std::string_view t) { sunk += t; });
  CliRequest* req = cmd.request();
  // Whole lines fit, flushed or not, until the limit; the rest is refused.
  int accepted = 0;
  // Each line is 34 bytes, so two take 68 of the 100 and a third would reach 102. The flush after
  // the second line shows that flushed text still counts toward the limit.
  for (int i = 0; i < 1000; ++i) {
    if (cli_print(req, "line %d of a reply that never ends\n", i) > 0) ++accepted;
    if (i == 1) cli_print_flush(req);
  }
  cli_print_flush(req);
  EXPECT_LT(accepted, 5);
  EXPECT_EQ(sunk, cmd.flushed_text());
  // rfind with position 0 tests for a prefix: both whole lines must come first, in order.
  EXPECT_EQ(sunk.rfind("line 0 of a reply that never ends\nline 1 of a reply that never ends\n", 0), 0u);
  const std::string note = "% reply cut: it passed the 100-byte limit of a command's reply\n";
  ASSERT_GE(sunk.size(), note.size());
  EXPECT_EQ(sunk.substr(sunk.size() - note.size()), note);
  // The note itself may go past the limit, but the command's own text may not.
  EXPECT_LE(sunk.size(), 100 + note.size());
  // Once the reply has been cut, even text short enough to fit is refused.
  EXPECT_EQ(cli_print(req, "%s", "more"), -1);
}

// The attribute id selects how many bytes are read: four here give 0x0FA0 = 4000, eight give the
// largest unsigned 64-bit value, which would print as -1 if it were taken as signed.
TEST(CliFrameworkTest, TupleRendersBigEndianValuesByAttributeWidth) {
  const uint8_t u32[4] = {0, 0, 0x0F, 0xA0};
  const uint8_t u64[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_STREQ(cli_tuple(0x14658002, u32), "4000");
  EXPECT_STREQ(cli_tuple(0x1565800C, u64), "18446744073709551615");
}

TEST(CliFrameworkTest, MissingRequestHandleIsNull) {
  p::CliCommand cmd;
  // The argument exists, so the failed lookup below comes from the null request and not from an
  // unknown attribute.
  cmd.arg_u32(1, 1);
  cmd.drop_request();
  CliRequest* req = cli_request_handle_get(cmd.ctx());
  EXPECT_EQ(req, nullptr);
  void* value = nullptr;
  uint32_t len = 0;
  EXPECT_NE(cli_arg_get(req, 1, &value, &len), 0);
  EXPECT_NE(cli_print_flush(req), 0);
}

}  // namespace
