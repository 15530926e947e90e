// The show-VLAN-counters command without a VLAN list: the walk over the
// service's table with get-next requests, how it ends, and how it fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "capture.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/partition.h"
#include "tallix_platform/xport_service.h"
#include "vlan_requests.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr uint32_t kHandle = 7;
// Tag under which the mode cases below hand over a VLAN list. It asks for a list only as the first
// argument and with a value.
constexpr uint32_t kVlanList = 0x13030004u;

// A service whose VLAN table is `table` (ascending): get-next of k answers the
// first VLAN above k, names it as the next key and marks the last one.
void serve_table(TestService& s, std::vector<uint32_t> table) {
  // The table is captured by value because the responder outlives this function's parameter.
  s.set_responder([table](const Request& r) -> std::optional<Bytes> {
    // Entries start at payload byte 13 with a four-byte key type, so the key id is the word at
    // byte 17.
    const uint32_t after = be32(r.payload, 13 + 4);
    // upper_bound is strictly greater: with {10, 20, 4094}, asking after 10 finds 20. A walk
    // starts by asking after 0, so a VLAN 0 in the table would not be served.
    auto it = std::upper_bound(table.begin(), table.end(), after);
    // Reached for an empty table or a key at or past the last VLAN. The end is then the result of
    // the reply itself, with no record.
    if (it == table.end()) return CounterReply().result(TALLIX_E_NO_MORE).bytes();
    CounterReply reply;
    reply.next_key_id(*it).add(vlan_record(*it));
    // Here the end travels as the walk status beside a good record, which saves the client one
    // more request: three VLANs take three requests, not four.
    if (it + 1 == table.end()) reply.walk_status(TALLIX_E_NO_MORE);
    return reply.bytes();
  });
}

// Shared by the plain tests and both parameterised suites. A test scripts `service`, calls run()
// once, then compares three separate channels: the requests the service saw, the text the command
// flushed, and what went to standard output.
class ShowVlanWalkTest : public ::testing::Test {
 protected:
  // The members are constructed before this body runs, so the reset comes after the service and
  // the command exist. The sink discards its text because the tests read it back through
  // flushed_text().
  ShowVlanWalkTest() : cmd(kHandle) {
    p::partition_reset();
    cmd.set_sink([](std::string_view) {});
  }

  // Standard output is captured only for the duration of the call and kept in `out`. The command
  // returns int, so tests that expect a TALLIX_E_ code cast the value to uint32_t before
  // comparing.
  int run() {
    StdoutCapture capture;
    const int rc = show_vlan_counters(cmd.ctx());
    out = capture.take();
    return rc;
  }
  // Works on flushed text, so a record that was formatted but not flushed would be missing here.
  std::vector<uint32_t> printed() const { return printed_vlan_ids(cmd.flushed_text()); }
  // The key id of each request in sending order, which shows the path the walk took through the
  // table.
  std::vector<uint32_t> asked_keys() const {
    std::vector<uint32_t> keys;
    for (const auto& r : service.requests()) keys.push_back(be32(r.payload, 13 + 4));
    return keys;
  }

  TestService service;
  p::CliCommand cmd;
  std::string out;
};

// Three scripted replies drive three requests, and each key asked for must be the next key of the
// reply before it, starting from 0.
TEST_F(ShowVlanWalkTest, EveryStepSendsTheSameGetNextWithTheNextKeyOfTheReplyBefore) {
  // next_key_id is carried on as it comes, whatever the records say.
  service.reply(CounterReply().next_key_id(7).add(vlan_record(10)).bytes());
  // The next key differs from the record's VLAN and lies far above the VLAN id range, so a client
  // that derived the key from the record or masked it would be caught.
  service.reply(CounterReply().next_key_id(0xABCD0001u).add(vlan_record(20)).bytes());
  // The end as the reply's own result makes the command return 0. The end as a walk status, in the
  // next test, makes it return TALLIX_E_NO_MORE.
  service.reply(CounterReply().result(TALLIX_E_NO_MORE).bytes());
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(asked_keys(), (std::vector<uint32_t>{0, 7, 0xABCD0001u}));
  for (const auto& r : service.requests()) {
    // 45 bytes are the 13-byte request header and one 32-byte entry. Whatever is not set below
    // must be zero.
    Bytes want(45, 0);
    want[3] = 3;  // mark
    want[7] = 2;  // get-next
    want[12] = 1;  // count
    want[16] = 1;  // key type VLAN
    // Copied from the request itself because it differs at each step; the keys were already
    // compared above.
    std::copy_n(r.payload.begin() + 17, 4, want.begin() + 17);  // the key id
    EXPECT_EQ(hex(r.payload), hex(want));
    EXPECT_EQ(r.opcode, TALLIX_OPC_GET_VLAN_COUNTERS);
  }
  EXPECT_EQ(printed(), (std::vector<uint32_t>{10, 20}));
  EXPECT_EQ(out, "");
  // The text of both records goes out in a single flush at the end, not one per step.
  EXPECT_EQ(cmd.flush_count(), 1u);
  for (const auto& r : p::xport_recv_log()) {
    EXPECT_EQ(r.options.word[0], 1u);
    EXPECT_EQ(r.options.word[2], 50u);
  }
  // Each message received during the walk must have been given back by the time the command
  // returns.
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// The status on the last record stops the walk without a fourth request, yet 4094 is still
// printed. The status also becomes the return value.
TEST_F(ShowVlanWalkTest, LastRecordStatusEndsTheWalkAfterPrintingIt) {
  serve_table(service, {10, 20, 4094});
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_NO_MORE);
  EXPECT_EQ(asked_keys(), (std::vector<uint32_t>{0, 10, 20}));
  EXPECT_EQ(printed(), (std::vector<uint32_t>{10, 20, 4094}));
  EXPECT_EQ(cmd.flush_count(), 1u);
}

// The service answers the first get-next with TALLIX_E_NO_MORE as its result. That is no error:
// nothing is printed, the return value is 0, and the flush still happens once.
TEST_F(ShowVlanWalkTest, EmptyTableEndsAtTheFirstReply) {
  serve_table(service, {});
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(service.request_count(), 1u);
  EXPECT_EQ(cmd.flushed_text(), "");
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(out, "");
}

// The ids run 1, 4, 7 up to 14998, so the walk makes 5000 requests. The gaps of three also rule
// out a client that merely adds one to the key.
TEST_F(ShowVlanWalkTest, TheWalkHasNoStepLimitOfItsOwn) {
  std::vector<uint32_t> table(5000);
  for (uint32_t i = 0; i < table.size(); ++i) table[i] = 3 * i + 1;
  serve_table(service, table);
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_NO_MORE);
  EXPECT_EQ(printed(), table);
}

// The record carries TALLIX_E_FAILED as its own result, but it is printed like any other. The
// return value comes from the walk status, not from the record.
TEST_F(ShowVlanWalkTest, RecordResultIsNotReadInAWalk) {
  service.reply(
      CounterReply().walk_status(TALLIX_E_NO_MORE).add(vlan_record(33).result(TALLIX_E_FAILED)).bytes());
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_NO_MORE);
  EXPECT_EQ(printed(), (std::vector<uint32_t>{33}));
  EXPECT_EQ(out, "");
}

// What a first argument other than a VLAN list leads to.
struct ModeCase {
  const char* name;
  // Adds the arguments to the command; the test calls it before run(), since the command reads
  // them while running.
  std::function<void(p::CliCommand&)> args;
};
// GoogleTest finds this by argument-dependent lookup and shows the case name in failure messages,
// in place of the raw bytes of the struct.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ShowVlanModeTest : public ShowVlanWalkTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ShowVlanModeTest, AnyOtherFirstArgumentWalksEveryVlan) {
  GetParam().args(cmd);
  serve_table(service, {5, 6});
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_NO_MORE);
  EXPECT_EQ(asked_keys(), (std::vector<uint32_t>{0, 5}));
  // The request type is what tells a walk from a list query here: the range 1 to 9 in one of the
  // cases covers VLANs 5 and 6 as well.
  EXPECT_EQ(be32(service.requests().at(0).payload, 4), TALLIX_REQ_GET_NEXT);
  EXPECT_EQ(printed(), (std::vector<uint32_t>{5, 6}));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ShowVlanModeTest,
    ::testing::Values(ModeCase{"NoArgument", [](p::CliCommand&) {}},
                      ModeCase{"ListIsNotFirst",
                               [](p::CliCommand& c) {
                                 // The list is complete but stands second, so it does not select
                                 // the list query.
                                 c.arg_u32(0x0C65003Du, 1).vlan_ranges(kVlanList, {{1, 9}});
                               }},
                      ModeCase{"ListWithoutValue", [](p::CliCommand& c) { c.keyword(kVlanList); }}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return info.param.name; });

// A step that fails, and what the walk leaves behind.
struct WalkFaultCase {
  const char* name;
  // Runs before the command and sets up either the scripted replies or a transport failure.
  std::function<void(TestService&)> arrange;
  std::string stdout_text;
  uint32_t result;
  // VLAN ids expected in the flushed text, including those printed before the failing step.
  std::vector<uint32_t> printed;
};
void PrintTo(const WalkFaultCase& c, std::ostream* os) { *os << c.name; }

// A good step that does not end the walk: its next key 10 is past the 0 asked for, and it has no
// last-record status.
Bytes first_step() { return CounterReply().next_key_id(10).add(vlan_record(10)).bytes(); }

// The first step answers VLAN 10, the second `second`.
std::function<void(TestService&)> second_reply(Bytes second) {
  // Captured by value, as the returned function is stored in a test case and run long after
  // second_reply() has returned.
  return [second](TestService& s) {
    s.reply(first_step());
    s.reply(second);
  };
}

// Shortens the reply without touching its header, which therefore still announces the record. A
// cut at 53 + 547 leaves the 548-byte record one byte short.
Bytes cut(Bytes b, size_t len) {
  b.resize(len);
  return b;
}

class ShowVlanWalkFaultTest : public ShowVlanWalkTest, public ::testing::WithParamInterface<WalkFaultCase> {};

// Whatever the fault, the text gathered so far is flushed once, no third request is sent and no
// message stays undropped.
TEST_P(ShowVlanWalkFaultTest, AFailedStepEndsTheWalkAndKeepsWhatWasPrinted) {
  const WalkFaultCase& c = GetParam();
  c.arrange(service);
  EXPECT_EQ(static_cast<uint32_t>(run()), c.result);
  EXPECT_EQ(out, c.stdout_text);
  EXPECT_EQ(printed(), c.printed);
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_LE(service.request_count(), 2u);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// Failures differ in how they are reported. A failed send returns 1 and prints its errno, an error
// result prints the code and returns TALLIX_E_FAILED, and the remaining faults return
// TALLIX_E_FAILED without a line on standard output.
INSTANTIATE_TEST_SUITE_P(
    Faults, ShowVlanWalkFaultTest,
    ::testing::Values(
        WalkFaultCase{"SendFails",
                      [](TestService&) { p::xport_fail_sends(1, EIO); },
                      "Communication with backend failed error 5\n",
                      1,
                      {}},
        WalkFaultCase{"SendFailsOnALaterStep",
                      [](TestService& s) {
                        // The failure is armed while step 1 is being answered. Arming it before
                        // the run would hit the first send instead.
                        s.set_responder([](const Request&) -> std::optional<Bytes> {
                          p::xport_fail_sends(1, ENOBUFS);  // the next send, that of step 2
                          return first_step();
                        });
                      },
                      "Communication with backend failed error " + std::to_string(ENOBUFS) + "\n",
                      1,
                      {10}},
        WalkFaultCase{
            "ReceiveFails", [](TestService&) { p::xport_fail_recvs({EINTR}); }, "", TALLIX_E_FAILED, {}},
        WalkFaultCase{"ErrorResult",
                      second_reply(CounterReply().result(7).bytes()),
                      "Backend returned error error 0x00000007\n",
                      TALLIX_E_FAILED,
                      {10}},
        // A service whose walk goes round: a next key not past the one asked
        // for ends the walk, after the record that reply carried is printed.
        WalkFaultCase{"NextKeyStandsStill",
                      second_reply(CounterReply().next_key_id(10).add(vlan_record(11)).bytes()),
                      "",
                      TALLIX_E_FAILED,
                      {10, 11}},
        WalkFaultCase{"NextKeyGoesBack",
                      second_reply(CounterReply().next_key_id(3).add(vlan_record(11)).bytes()),
                      "",
                      TALLIX_E_FAILED,
                      {10, 11}},
        WalkFaultCase{
            "FirstNextKeyIsZero",
            [](TestService& s) { s.reply(CounterReply().next_key_id(0).add(vlan_record(0)).bytes()); },
            "",
            TALLIX_E_FAILED,
            {0}},
        WalkFaultCase{"KeysFiveThenThree",
                      [](TestService& s) {
                        // 5 is past the 0 asked for, so the walk goes on. The next reply names 3,
                        // which is not past 5, and the walk stops after printing record 3.
                        s.reply(CounterReply().next_key_id(5).add(vlan_record(5)).bytes());
                        s.reply(CounterReply().next_key_id(3).add(vlan_record(3)).bytes());
                      },
                      "",
                      TALLIX_E_FAILED,
                      {5, 3}},
        WalkFaultCase{"SuccessWithoutARecord",
                      second_reply(CounterReply().next_key_id(11).bytes()),
                      "",
                      TALLIX_E_FAILED,
                      {10}},
        WalkFaultCase{
            "SuccessWithPartOfARecord",
            second_reply(cut(CounterReply().next_key_id(11).add(vlan_record(11)).bytes(), 53 + 547)),
            "",
            TALLIX_E_FAILED,
            {10}},
        // The result is readable, but a reply without its whole header is no
        // reply: not even the end of the table is taken from it.
        WalkFaultCase{"ShorterThanItsHeader",
                      second_reply(cut(CounterReply().result(TALLIX_E_NO_MORE).bytes(), 8)),
                      "",
                      TALLIX_E_FAILED,
                      {10}}),
    [](const ::testing::TestParamInfo<WalkFaultCase>& info) { return info.param.name; });

}  // namespace
