// The diagnostics commands over the stand-in facilities: the argument record
// and routine each dump command asks for, the instance and buffer each
// history command shows, and when they refuse to act.
#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>
#include <vector>

#include "capture.h"
#include "diag_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "wire/diag_messages.h"

namespace p = tallix::platform;
namespace t = tallix::test;
namespace dm = tallix::wire::diag;
using tallix::platform::cli_attr::kDumpId;

namespace {

// Runs the diagnostics command handlers against a DiagService at a known address and reads back
// the requests they cause. Dump handlers turn the command word and parameters into a record of
// words plus a routine name, and return 0 even if the dump fails. History handlers use the command
// word as part of the address and pass the facility's result on. Dump text needs a current command
// to reach the reply, which is why those tests go through CliCommand::run, while history handlers
// can be called directly with a context.
const XportAddress kStats{0xFE000000u, 399};
using Handler = int (*)(CliContext*);

// The order is attribute, kind, value, whereas arg_u32 takes the value before the kind; the loop
// that feeds it swaps them.
struct Param {
  uint32_t attr, kind, value;
};

// Writes the words in big-endian order, the form the requests use: 541 becomes 00 00 02 1D.
t::Bytes words(std::vector<uint32_t> w) {
  t::Bytes b;
  for (uint32_t v : w) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
  }
  return b;
}

// One command line and the request it must cause: cmd_word and params go in, routine and record
// are expected to come out.
struct DumpCase {
  const char* name;
  Handler handler;
  uint32_t cmd_word;
  std::vector<Param> params;
  const char* routine;
  std::vector<uint32_t> record;
  friend void PrintTo(const DumpCase& c, std::ostream* os) { *os << c.name; }
};

class DumpCommandTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpCommandTest, AsksForTheRoutineWithItsRecordAndShowsItsText) {
  const DumpCase& c = GetParam();
  t::DiagService svc(kStats, t::diag_reply(0, "dump text\n"));
  p::CliCommand cmd(0x77, c.cmd_word);
  std::string sunk;
  // Collects the reply text as it is delivered, so the test can tell it from text written to
  // standard output, which must stay empty.
  cmd.set_sink([&](std::string_view text) { sunk += text; });
  for (const Param& prm : c.params) cmd.arg_u32(prm.attr, prm.value, prm.kind);
  std::string printed;
  int rc = -1;
  {
    t::StdoutCapture out;
    // Run makes the command current around the handler; a direct call would send the dump text to
    // standard output instead.
    rc = cmd.run(c.handler);
    printed = out.take();
  }
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(printed, "");
  const auto reqs = svc.requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].opcode, dm::kOpcDump);
  EXPECT_EQ(reqs[0].source_handle, 0x77u);
  const t::DumpRequest d = t::decode_dump(reqs[0].payload);
  // An assertion that stops the test, because the decoded fields mean nothing if the payload did
  // not parse.
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.routine, c.routine);
  EXPECT_EQ(d.args, words(c.record));
  EXPECT_EQ(sunk, "dump text\n");
  EXPECT_EQ(cmd.flush_count(), 1u);
}

Handler memstats = tallix_cli_show_memstats;
Handler fsmlog = tallix_cli_show_fsmlog;
Handler show_all = tallix_cli_debug_show_all;
constexpr uint32_t kKeyword = p::kCliKindKeyword, kValue = p::kCliKindValue;

// For memstats the second word is a flag, not a count: two value parameters still give 1, and
// keywords give 0. For fsmlog an id gives {2, id, 0}, and ids 3 then 4 give {2, 4, 0} because the
// last one wins. For show_all the command word decides: 2 gives {1, 0, 0} and ignores the id, 3
// gives {3, 0, 0}, and 4 gives {2, id, 0}, or all zeros when no id came.
INSTANTIATE_TEST_SUITE_P(
    Cases, DumpCommandTest,
    ::testing::Values(
        DumpCase{"MemstatsNoParameters", memstats, 0, {}, "dunvel_dump_memstats", {0, 0, 5, 0xFFFFFFFF}},
        DumpCase{"MemstatsKeywordsOnly",
                 memstats,
                 9,
                 {{1, kKeyword, 0}, {2, kKeyword, 0}},
                 "dunvel_dump_memstats",
                 {0, 0, 5, 0xFFFFFFFF}},
        DumpCase{"MemstatsTwoValueParameters",
                 memstats,
                 0,
                 {{1, kKeyword, 0}, {5, kValue, 1}, {6, kValue, 2}},
                 "dunvel_dump_memstats",
                 {0, 1, 5, 0xFFFFFFFF}},
        DumpCase{"FsmlogWithoutId", fsmlog, 2, {{0x40100002, kValue, 9}}, "zo_fsm_dump_fsm_log", {0, 0, 0}},
        DumpCase{"FsmlogWithId",
                 fsmlog,
                 2,
                 {{kDumpId, kValue, 0xA1B2C3D4}},
                 "zo_fsm_dump_fsm_log",
                 {2, 0xA1B2C3D4, 0}},
        DumpCase{"FsmlogLastIdWins",
                 fsmlog,
                 2,
                 {{kDumpId, kValue, 3}, {7, kValue, 8}, {kDumpId, kValue, 4}},
                 "zo_fsm_dump_fsm_log",
                 {2, 4, 0}},
        DumpCase{
            "ShowAllBrief", show_all, 2, {{kDumpId, kValue, 3}}, "tallix_debug_eng_print_all", {1, 0, 0}},
        DumpCase{"ShowAllEverything", show_all, 3, {}, "tallix_debug_eng_print_all", {3, 0, 0}},
        DumpCase{
            "ShowAllById", show_all, 4, {{kDumpId, kValue, 17}}, "tallix_debug_eng_print_all", {2, 17, 0}},
        DumpCase{"ShowAllSecondIdWins",
                 show_all,
                 4,
                 {{kDumpId, kValue, 17}, {kDumpId, kValue, 18}},
                 "tallix_debug_eng_print_all",
                 {2, 18, 0}},
        DumpCase{"ShowAllWordFourWithoutId",
                 show_all,
                 4,
                 {{5, kValue, 1}},
                 "tallix_debug_eng_print_all",
                 {0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// The printed field is what standard output must hold; the command's own reply has to stay empty
// in all cases.
struct RefuseCase {
  const char* name;
  Handler handler;
  bool null_ctx;
  uint32_t cmd_word;
  std::string printed;
  friend void PrintTo(const RefuseCase& c, std::ostream* os) { *os << c.name; }
};

class RefusedCommandTest : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(RefusedCommandTest, ReturnsOneAndAsksForNothing) {
  const RefuseCase& c = GetParam();
  t::DiagService svc(kStats);
  p::CliCommand cmd(1, c.cmd_word);
  // A usable id is present, so a refusal must come from the command word or the null context and
  // not from a lacking parameter.
  cmd.arg_u32(kDumpId, 5);
  std::string printed;
  int rc = -1;
  {
    t::StdoutCapture out;
    // Called directly and not through run, since run would supply a context of its own and the
    // null case could not be reached.
    rc = c.handler(c.null_ctx ? nullptr : cmd.ctx());
    printed = out.take();
  }
  EXPECT_EQ(rc, 1);
  EXPECT_EQ(printed, c.printed);
  EXPECT_TRUE(svc.requests().empty());
  // Pending text is added so that output written to the reply but not yet flushed is noticed too.
  EXPECT_EQ(cmd.flushed_text() + cmd.pending_text(), "");
}

// An unaccepted word makes fsmlog print a message, while show_all refuses silently. A null context
// is refused without a message by all five handlers.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedCommandTest,
    ::testing::Values(RefuseCase{"FsmlogWordThree", fsmlog, false, 3, "Error - Cannot handle command\n"},
                      RefuseCase{"FsmlogWordZero", fsmlog, false, 0, "Error - Cannot handle command\n"},
                      RefuseCase{"ShowAllWordFive", show_all, false, 5, ""},
                      RefuseCase{"ShowAllWordOne", show_all, false, 1, ""},
                      RefuseCase{"MemstatsNullContext", memstats, true, 0, ""},
                      RefuseCase{"FsmlogNullContext", fsmlog, true, 0, ""},
                      RefuseCase{"ShowAllNullContext", show_all, true, 0, ""},
                      RefuseCase{"SysevNullContext", tallix_qorth_show_hist_sysev, true, 0, ""},
                      RefuseCase{"DebugHistNullContext", tallix_qorth_show_hist_debug, true, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DumpCommandResultTest, AFailedDumpStillHandlesTheCommand) {
  t::DiagService svc(kStats);
  // The first dump gets a failing status and the second gets silence, two different ways to fail.
  // Both commands still return 0, and the failure shows in the reply text alone.
  svc.reply(t::diag_reply(0x418D0001, ""));
  svc.reply(std::nullopt);
  // Word 2 is accepted by both handlers, so one command can serve for the two runs, and its
  // flushed text gathers both failure lines.
  p::CliCommand cmd(1, 2);
  EXPECT_EQ(cmd.run(tallix_cli_show_fsmlog), 0);
  EXPECT_EQ(cmd.run(tallix_cli_debug_show_all), 0);
  EXPECT_EQ(svc.requests().size(), 2u);
  EXPECT_NE(cmd.flushed_text().find("zo_fsm_dump_fsm_log failed: error 0x418d0001"), std::string::npos);
  EXPECT_NE(cmd.flushed_text().find("tallix_debug_eng_print_all failed"), std::string::npos);
}

// Parameter lists as another framework might hand them: a null list, null
// entries, a dump id without a value. None may be read through.
TEST(DumpCommandParamsTest, MissingEntriesAndValuesAreNeverReadThrough) {
  // No reply is prepared, as the requests are what is examined and a dump command returns 0
  // whatever becomes of the dump.
  t::DiagService svc(kStats);
  uint32_t id = 0x55;
  CliParam with_value{p::kCliKindValue, kDumpId, 4, &id};
  CliParam no_value{p::kCliKindValue, kDumpId, 0, nullptr};
  // The pointer is good but the length says 2 bytes, so a 32-bit id must not be taken from it.
  CliParam short_value{p::kCliKindValue, kDumpId, 2, &id};
  CliParam* with_nulls[] = {nullptr, &with_value, nullptr};
  // The faulty id comes last and still counts as the last one: the record becomes {2, 0, 0},
  // neither keeping 0x55 nor dropping the leading 2.
  CliParam* ends_without_value[] = {&with_value, &no_value};
  CliParam* ends_short[] = {&with_value, &short_value};
  struct Case {
    uint8_t count;
    CliParam** params;
    std::vector<uint32_t> record;
  } cases[] = {{2, nullptr, {0, 0, 0}},
               {3, with_nulls, {2, 0x55, 0}},
               {2, ends_without_value, {2, 0, 0}},
               {2, ends_short, {2, 0, 0}}};
  // Index of the round's first request. The service keeps all requests, and a round adds two,
  // fsmlog before memstats, so n runs 0, 2, 4, 6.
  size_t n = 0;
  for (const Case& c : cases) {
    CliContext ctx{};
    ctx.cmd_word = 2;
    ctx.param_count = c.count;
    ctx.params = c.params;
    EXPECT_EQ(tallix_cli_show_fsmlog(&ctx), 0);
    EXPECT_EQ(tallix_cli_show_memstats(&ctx), 0);
    const auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), n + 2);
    // The conversion to int makes the count print as a number; a uint8_t would be written as a
    // character.
    EXPECT_EQ(t::decode_dump(reqs[n].payload).args, words(c.record)) << int{c.count};
    // kind 2 (value) parameters set the memory-statistics flag; null entries do not count
    EXPECT_EQ(t::decode_dump(reqs[n + 1].payload).args, words({0, c.params ? 1u : 0u, 5, 0xFFFFFFFF}));
    n += 2;
  }
}

// The selector is the second word of the history request and tells the two buffers apart.
struct HistCase {
  const char* name;
  Handler handler;
  uint32_t selector;
  friend void PrintTo(const HistCase& c, std::ostream* os) { *os << c.name; }
};

class HistoryCommandTest : public ::testing::TestWithParam<HistCase> {};

TEST_P(HistoryCommandTest, ShowsTheBufferOfTheInstanceNamedByTheCommandWord) {
  const HistCase& c = GetParam();
  // Two different words show that the instance address follows the command word; a handler with a
  // fixed 399 would fail the second round. The service is made anew in the loop, so one request is
  // expected each time.
  for (uint32_t word : {399u, 0x1234u}) {
    const XportAddress instance{0xFE000000u, word};
    t::DiagService svc(instance, t::diag_reply(0, "event 1\n"));
    p::CliCommand cmd(6, word);
    EXPECT_EQ(c.handler(cmd.ctx()), 0);
    const auto reqs = svc.requests();
    ASSERT_EQ(reqs.size(), 1u) << word;
    EXPECT_EQ(reqs[0].opcode, dm::kOpcHistory);
    EXPECT_EQ(reqs[0].source_handle, 6u);
    EXPECT_EQ(reqs[0].payload, words({541, c.selector, 0}));
    EXPECT_EQ(cmd.flushed_text(), "event 1\n");
  }
}

TEST_P(HistoryCommandTest, TheFacilitysResultIsTheCommandsResult) {
  const HistCase& c = GetParam();
  t::DiagService svc(kStats, t::diag_reply(0x418D0007, ""));
  p::CliCommand cmd(6, 399);
  // Unlike the dump commands, the status comes back unchanged. 0x418D0007 is below 0x80000000, so
  // it fits a positive int and compares directly.
  EXPECT_EQ(c.handler(cmd.ctx()), 0x418D0007);
  p::CliCommand elsewhere(6, 400);  // no instance there
  EXPECT_EQ(c.handler(elsewhere.ctx()), ECONNREFUSED);
}

INSTANTIATE_TEST_SUITE_P(Cases, HistoryCommandTest,
                         ::testing::Values(HistCase{"SystemEvents", tallix_qorth_show_hist_sysev, 2},
                                           HistCase{"Debug", tallix_qorth_show_hist_debug, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
