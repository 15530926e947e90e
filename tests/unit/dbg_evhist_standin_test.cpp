// The stand-in debug-dump and event-history facilities: their messages on the
// transport, where their text goes, and how they fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "capture.h"
#include "diag_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"
#include "wire/diag_messages.h"

namespace p = tallix::platform;
namespace t = tallix::test;
namespace dm = tallix::wire::diag;

namespace {

// Runs the dump and history facilities against a DiagService that hands out prepared replies and
// records the requests it receives. A test sets up the service first, makes the call, then
// compares the recorded request, the text that came out and the return code. A dump finds its
// command through the CurrentCommand guard and falls back to standard output without one, while
// the history call is given its context as an argument. Checks that no message is left undropped
// cover the success path and the failure table.
const XportAddress kService{0xFE000000u, 399};
// Three big-endian words, 2, 7 and 0. The request carries this length of 12 ahead of the bytes, so
// a change here also changes the payload expected below.
const uint8_t kArgs[12] = {0, 0, 0, 2, 0, 0, 0, 7, 0, 0, 0, 0};

TEST(DumpFacilityTest, SendsNameAndRecordAndPrintsTheTextIntoTheRunningCommand) {
  // The percent sign is there to be printed as it stands; text passed on as a printf format would
  // come out altered.
  t::DiagService svc(kService, t::diag_reply(0, "fsm log: 100% idle\n"));
  p::CliCommand cmd(5);
  int rc = -1;
  {
    p::CurrentCommand current(cmd.request());
    rc = dbg_remote_dump(5, &kService, kArgs, sizeof kArgs, "zo_fsm_dump_fsm_log");
  }
  EXPECT_EQ(rc, 0);
  ASSERT_EQ(svc.requests().size(), 1u);
  const t::DiagRequest r = svc.requests()[0];
  EXPECT_EQ(r.opcode, dm::kOpcDump);
  EXPECT_EQ(r.source_handle, 5u);
  // The record length 12, the 12 record bytes, the name length 19, then the name without a closing
  // NUL: 4 + 12 + 4 + 19 = 39 bytes, with both lengths big-endian.
  const t::Bytes want = {0,   0,   0,   12,  0,   0,   0,   2,   0,   0,   0,   7,   0,
                         0,   0,   0,   0,   0,   0,   19,  'z', 'o', '_', 'f', 's', 'm',
                         '_', 'd', 'u', 'm', 'p', '_', 'f', 's', 'm', '_', 'l', 'o', 'g'};
  EXPECT_EQ(r.payload, want);
  EXPECT_EQ(cmd.flushed_text(), "fsm log: 100% idle\n");
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST(DumpFacilityTest, WithoutARunningCommandTheTextGoesToStandardOutput) {
  // The explicit length of 4 keeps the bytes after the NUL; built from the bare literal, the
  // string would end after "a".
  t::DiagService svc(kService, t::diag_reply(0, std::string("a\0b\n", 4)));
  // A guard left behind by another test would catch the text and leave the capture empty, so this
  // is settled first.
  ASSERT_EQ(p::cli_current_request(), nullptr);
  t::StdoutCapture out;
  EXPECT_EQ(dbg_remote_dump(1, &kService, kArgs, sizeof kArgs, "r"), 0);
  EXPECT_EQ(out.take(), "ab\n");  // NUL bytes of the text are left out
}

TEST(CurrentCommandTest, GuardsNestAndRunSetsOneAroundTheHandler) {
  p::CliCommand outer, inner;
  {
    p::CurrentCommand a(outer.request());
    {
      p::CurrentCommand b(inner.request());
      EXPECT_EQ(p::cli_current_request(), inner.request());
    }
    // The inner guard has ended and must bring back the outer request, not clear the current one.
    EXPECT_EQ(p::cli_current_request(), outer.request());
  }
  EXPECT_EQ(p::cli_current_request(), nullptr);

  // Static, because a lambda without captures can still reach it. The reset on the next line
  // matters when the test is repeated in one process, since the old pointer would survive.
  static CliRequest* seen;
  seen = nullptr;
  p::CliCommand cmd;
  EXPECT_EQ(cmd.run([](CliContext*) {
    seen = p::cli_current_request();
    return 42;
  }),
            42);
  EXPECT_EQ(seen, cmd.request());
  EXPECT_EQ(p::cli_current_request(), nullptr);
}

// One reply and what both facilities make of it. The printed field holds just the part after
// "failed: ", because the two facilities begin the line differently; when it is empty, no line at
// all is expected.
struct FailCase {
  const char* name;
  std::optional<t::Bytes> reply;  // nullopt: the service keeps silent
  int result;
  std::string printed;
  friend void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }
};

// Builds a reply whose stated text length disagrees with its real text. Bytes 4 to 7 hold that
// length in big-endian order, behind the status word, so with_text_len(6, 5) announces six
// characters and carries five.
t::Bytes with_text_len(uint32_t text_len, size_t text_bytes) {
  t::Bytes b = t::diag_reply(0, std::string(text_bytes, 'x'));
  b[4] = static_cast<uint8_t>(text_len >> 24);
  b[5] = static_cast<uint8_t>(text_len >> 16);
  b[6] = static_cast<uint8_t>(text_len >> 8);
  b[7] = static_cast<uint8_t>(text_len);
  return b;
}

class FacilityFailureTest : public ::testing::TestWithParam<FailCase> {};

// Both facilities meet the same replies; every failure ends in one line of
// the command's reply and the facility's result, and every message is dropped.
TEST_P(FacilityFailureTest, BothFacilitiesReportAndReturnTheFailure) {
  const FailCase& c = GetParam();
  t::DiagService svc(kService);
  // Queued twice, since the dump takes the first reply and the history call the second.
  svc.reply(c.reply);
  svc.reply(c.reply);

  p::CliCommand dump_cmd;
  int dump_rc = 0;
  {
    p::CurrentCommand current(dump_cmd.request());
    dump_rc = dbg_remote_dump(0, &kService, kArgs, sizeof kArgs, "dunvel_dump_memstats");
  }
  EXPECT_EQ(dump_rc, c.result);
  EXPECT_EQ(dump_cmd.flushed_text(),
            c.printed.empty() ? "" : "Dump dunvel_dump_memstats failed: " + c.printed);

  p::CliCommand hist_cmd;
  // The numbers return in the failure line: 541/2 from the arguments here, 399 from the service
  // address.
  EXPECT_EQ(evhist_show_instance(hist_cmd.ctx(), &kService, 541, 2, 0), c.result);
  EXPECT_EQ(hist_cmd.flushed_text(),
            c.printed.empty() ? "" : "Event history 541/2 of service 399 failed: " + c.printed);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// The header is 8 bytes, so 7 are too few and 8 with no text are enough. For the wrapping case,
// 0xFFFFFFFC + 8 is 4 in 32 bits, which a check on that sum would accept against the 13-byte
// payload. The text over the limit is present in full, so the limit alone can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, FacilityFailureTest,
    ::testing::Values(FailCase{"EmptyReply", t::Bytes{}, EBADMSG, std::string(strerror(EBADMSG)) + "\n"},
                      FailCase{"HeaderCutShort", t::Bytes{0, 0, 0, 0, 0, 0, 0}, EBADMSG,
                               std::string(strerror(EBADMSG)) + "\n"},
                      FailCase{"TextLengthPastThePayload", with_text_len(6, 5), EBADMSG,
                               std::string(strerror(EBADMSG)) + "\n"},
                      FailCase{"TextLengthWraps", with_text_len(0xFFFFFFFC, 5), EBADMSG,
                               std::string(strerror(EBADMSG)) + "\n"},
                      FailCase{"TextOverTheMost", with_text_len(dm::kMaxTextLen + 1, dm::kMaxTextLen + 1),
                               EBADMSG, std::string(strerror(EBADMSG)) + "\n"},
                      FailCase{"NoReply", std::nullopt, ETIMEDOUT, std::string(strerror(ETIMEDOUT)) + "\n"},
                      FailCase{"ServiceStatus", t::diag_reply(0x41, ""), 0x41, "error 0x00000041\n"},
                      FailCase{"ShortReplyIsFine", t::diag_reply(0, ""), 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DumpFacilityTest, ServiceStatusFollowsTheTextItSent) {
  t::DiagService svc(kService, t::diag_reply(7, "partial\n"));
  p::CliCommand cmd;
  // The guard is still standing when the text is checked, so the flush cannot depend on the
  // guard's end.
  p::CurrentCommand current(cmd.request());
  EXPECT_EQ(dbg_remote_dump(0, &kService, kArgs, sizeof kArgs, "x"), 7);
  // A failing status does not discard the text that came with it: the text is printed first, the
  // failure line follows, and the status becomes the return value.
  EXPECT_EQ(cmd.flushed_text(), "partial\nDump x failed: error 0x00000007\n");
}

TEST(DumpFacilityTest, ArgumentsThatCannotBeSentAreRefusedBeforeSending) {
  t::DiagService svc(kService);
  // One character past the limit, as the array below is one byte past its own, so both cases sit
  // right at the edge.
  const std::string too_long(dm::kMaxRoutineLen + 1, 'r');
  const uint8_t big[dm::kMaxArgsLen + 1] = {};
  struct Case {
    const XportAddress* to;
    const void* args;
    uint32_t args_len;
    const char* routine;
  } cases[] = {{nullptr, kArgs, 12, "r"},     {&kService, kArgs, 12, nullptr},
               {&kService, kArgs, 12, ""},    {&kService, kArgs, 12, too_long.c_str()},
               {&kService, nullptr, 12, "r"}, {&kService, big, sizeof big, "r"}};
  for (const Case& c : cases) {
    // A fresh command per case, so that a message from an earlier case cannot satisfy the search.
    p::CliCommand cmd;
    p::CurrentCommand current(cmd.request());
    EXPECT_EQ(dbg_remote_dump(0, c.to, c.args, c.args_len, c.routine), EINVAL);
    EXPECT_NE(cmd.flushed_text().find("bad arguments"), std::string::npos);
  }
  EXPECT_TRUE(svc.requests().empty());
}

TEST(DumpFacilityTest, NoServiceAtTheAddress) {
  t::DiagService svc(kService);
  // Differs from the served address in the last number alone. With no command running, the failure
  // line takes the same way to standard output as dump text does.
  const XportAddress nobody{0xFE000000u, 398};
  t::StdoutCapture out;
  EXPECT_EQ(dbg_remote_dump(0, &nobody, kArgs, sizeof kArgs, "r"), ECONNREFUSED);
  EXPECT_EQ(out.take(), "Dump r failed: " + std::string(strerror(ECONNREFUSED)) + "\n");
}

TEST(HistoryFacilityTest, AsksTheInstanceAndPrintsIntoTheContextsReply) {
  const XportAddress instance{0xFE000000u, 1234};
  t::DiagService svc(instance, t::diag_reply(0, "[1] port up\n[2] %s\n"));
  p::CliCommand cmd(9);
  EXPECT_EQ(evhist_show_instance(cmd.ctx(), &instance, 541, 1, 0x0A0B0C0D), 0);
  ASSERT_EQ(svc.requests().size(), 1u);
  const t::DiagRequest r = svc.requests()[0];
  EXPECT_EQ(r.opcode, dm::kOpcHistory);
  EXPECT_EQ(r.source_handle, 9u);
  // Three big-endian words: 541 is 0x021D, then the buffer number 1, then the last argument, whose
  // four different bytes would reveal a wrong byte order.
  EXPECT_EQ(r.payload, (t::Bytes{0, 0, 0x02, 0x1D, 0, 0, 0, 1, 0x0A, 0x0B, 0x0C, 0x0D}));
  EXPECT_EQ(cmd.flushed_text(), "[1] port up\n[2] %s\n");
  EXPECT_EQ(cmd.flush_count(), 1u);
}

TEST(HistoryFacilityTest, WithoutARequestTheHistoryGoesToStandardOutput) {
  t::DiagService svc(kService, t::diag_reply(0, "history\n"));
  p::CliCommand cmd;
  // The context stays valid but has no request to reply to; that case prints to standard output,
  // while a null context is an error.
  cmd.drop_request();
  t::StdoutCapture out;
  EXPECT_EQ(evhist_show_instance(cmd.ctx(), &kService, 541, 2, 0), 0);
  EXPECT_EQ(out.take(), "history\n");
  EXPECT_EQ(evhist_show_instance(nullptr, &kService, 541, 2, 0), EINVAL);
  EXPECT_EQ(evhist_show_instance(cmd.ctx(), nullptr, 541, 2, 0), EINVAL);
  // Still the one request from the first call: both EINVAL calls returned without sending.
  EXPECT_EQ(svc.requests().size(), 1u);
}

}  // namespace
