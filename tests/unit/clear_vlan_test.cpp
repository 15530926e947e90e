// The clear-VLAN-counters command: its own request layout (three header
// words, the counted entries, one trailing zero entry), listed and clear-all
// scopes, the result at reply bytes 8-11, and how it differs from the show
// command for the same input.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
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
// The argument under which the tests hand the command its VLAN list, with ranges or as a bare
// keyword.
constexpr uint32_t kVlanList = 0x13030004u;
// Above the three requests that the longest case here needs, so the guard does not disturb a run
// that ends as expected.
constexpr size_t kMaxRequests = 5;  // see the runaway guard below
constexpr uint32_t kRunaway = 0x0BADBAD0u;

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// A VLAN clear reply: `result` at bytes 8-11, other bytes as given.
Bytes clear_vlan_reply(uint32_t result, uint8_t fill = 0, size_t len = 16) {
  // len must be at least 12, since bytes 8-11 are written unchecked; a shorter reply is made by
  // passing the result through cut(). The most significant byte goes first: 0x418D0077 becomes 41
  // 8D 00 77.
  Bytes b(len, fill);
  b[8] = static_cast<uint8_t>(result >> 24);
  b[9] = static_cast<uint8_t>(result >> 16);
  b[10] = static_cast<uint8_t>(result >> 8);
  b[11] = static_cast<uint8_t>(result);
  return b;
}

Bytes cut(Bytes b, size_t len) {
  b.resize(len);
  return b;
}

// Gives each test a service that answers success, a command with no arguments and a reset
// partition. Tests add arguments or replace the responder, then call run() and compare its return
// value, the captured text and the requests the service recorded.
class ClearVlanTest : public ::testing::Test {
 protected:
  ClearVlanTest() : cmd(kHandle) {
    // Reset here and again in the destructor, so that partition settings do not pass from one test
    // to the next.
    p::partition_reset();
    cmd.set_sink([](std::string_view) {});
    // Every request is cleared; a command that has not ended after
    // kMaxRequests would go on for ever, and is stopped by an error.
    service.set_responder([this](const Request&) -> std::optional<Bytes> {
      // The request being answered is already counted, so the sixth is the first to get kRunaway.
      return clear_vlan_reply(service.request_count() > kMaxRequests ? kRunaway : 0);
    });
  }
  ~ClearVlanTest() override { p::partition_reset(); }

  // Captures standard output only while the command runs; out is replaced on every call.
  int run() {
    StdoutCapture capture;
    const int rc = tallix_clear_vlan(cmd.ctx());
    out = capture.take();
    return rc;
  }

  // Declared before cmd, so the transport is reset before the command object is made, and the
  // service outlives it.
  TestService service;
  p::CliCommand cmd;
  std::string out;
};

TEST_F(ClearVlanTest, WithoutAListOneClearAllRequestOfFortyFourBytes) {
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(service.request_count(), 1u);
  EXPECT_EQ(service.last().opcode, TALLIX_OPC_CLEAR_VLAN_COUNTERS);
  // 44 bytes are the 12-byte header and one 32-byte zero entry; the count at bytes 8-11 stays 0.
  Bytes want(44, 0);
  want[3] = 2;  // every VLAN
  want[7] = 3;  // mark
  EXPECT_EQ(hex(service.last().payload), hex(want));
  EXPECT_EQ(out, "");
  EXPECT_EQ(cmd.flush_count(), 0u);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(ClearVlanTest, ListedVlansGoInAlignedEntriesWithATrailingZeroEntry) {
  cmd.vlan_ranges(kVlanList, {{10, 11}, {20, 20}});
  EXPECT_EQ(run(), 0);
  ASSERT_EQ(service.request_count(), 1u);
  // 12 header bytes, three 32-byte entries and the trailing zero entry make 140. An id sits 4
  // bytes into its entry, so its lowest byte is at 12 + 32 * k + 7: 19, 51 and 83.
  Bytes want(44 + 96, 0);
  want[3] = 1;  // listed VLANs
  want[7] = 3;  // mark
  want[11] = 3;  // count
  want[12 + 7] = 10;
  want[44 + 7] = 11;
  want[76 + 7] = 20;
  EXPECT_EQ(hex(service.last().payload), hex(want));
  const auto log = p::xport_recv_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].handle, kHandle);
  EXPECT_EQ(log[0].options.word[0], 1u);
  // Word 2 is the wait value of the receive.
  EXPECT_EQ(log[0].options.word[2], 50u);
  EXPECT_EQ(cmd.flush_count(), 0u);
}

struct ClearBatchCase {
  const char* name;
  Ranges ranges;
  // The outer size is the number of requests expected; an empty list means that nothing may be
  // sent.
  std::vector<std::vector<uint32_t>> requests;  // the ids of each request
};
// GoogleTest finds this overload by argument-dependent lookup and names the case in its messages
// instead of dumping the struct's bytes.
void PrintTo(const ClearBatchCase& c, std::ostream* os) { *os << c.name; }

// Both ends are included. The counter has 64 bits because a 32-bit one would wrap to 0 after
// 0xFFFFFFFF and the loop would not end.
std::vector<uint32_t> ids(uint64_t first, uint64_t last) {
  std::vector<uint32_t> v;
  for (uint64_t id = first; id <= last; ++id) v.push_back(static_cast<uint32_t>(id));
  return v;
}

class ClearVlanBatchTest : public ClearVlanTest, public ::testing::WithParamInterface<ClearBatchCase> {};

TEST_P(ClearVlanBatchTest, RangesBecomeRequestsOfAtMostTwoHundred) {
  const ClearBatchCase& c = GetParam();
  cmd.vlan_ranges(kVlanList, c.ranges);
  EXPECT_EQ(run(), 0);
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), c.requests.size());
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE("request " + std::to_string(i));
    const Bytes& b = requests[i].payload;
    const size_t n = c.requests[i].size();
    // Header, trailing entry and 32 bytes per id: 200 ids take 6444 bytes, and the single id left
    // over from 201 takes 76.
    ASSERT_EQ(b.size(), 44 + 32 * n);
    EXPECT_EQ(be32(b, 0), TALLIX_VLAN_CLEAR_LISTED);
    EXPECT_EQ(be32(b, 4), 3u);
    EXPECT_EQ(vlan_clear_ids(b), c.requests[i]);
    // Every byte but the ids is zero, the trailing entry included, also when
    // an earlier, fuller request left ids in the buffer.
    Bytes rest = b;
    // Blanks the ids in a copy, so that one comparison from byte 12 on covers the padding of the
    // entries and the whole trailing entry.
    for (size_t k = 0; k < n; ++k) std::fill_n(rest.begin() + 12 + 32 * k + 4, 4, 0);
    EXPECT_EQ(Bytes(rest.begin() + 12, rest.end()), Bytes(b.size() - 12, 0));
  }
  EXPECT_EQ(out, "");
}

// The cases sit on the edges of the 200-entry limit. Exactly 200 ids make one request with no
// empty one after it. Ranges 1-150 and 1001-1100 share a request: 150 ids plus 50 fill it, and
// 1051-1100 go in the next. The last case has 256 ids, split into 200 (up to 0xFFFFFFC7) and 56.
// Backward ranges send nothing and must not turn into a clear-all.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ClearVlanBatchTest,
    ::testing::Values(ClearBatchCase{"TwoHundred", {{1, 200}}, {ids(1, 200)}},
                      ClearBatchCase{"TwoHundredOne", {{1, 201}}, {ids(1, 200), ids(201, 201)}},
                      ClearBatchCase{
                          "FourHundredFifty", {{1, 450}}, {ids(1, 200), ids(201, 400), ids(401, 450)}},
                      ClearBatchCase{"CountRunsOnAcrossRanges",
                                     {{1, 150}, {1001, 1100}},
                                     {[] {
                                        auto v = ids(1, 150);
                                        auto w = ids(1001, 1050);
                                        v.insert(v.end(), w.begin(), w.end());
                                        return v;
                                      }(),
                                      ids(1051, 1100)}},
                      ClearBatchCase{"BackwardRangesYieldNothing", {{9, 8}, {300, 200}}, {}},
                      ClearBatchCase{"EndsAtTheLargestId",
                                     {{0xFFFFFF00u, 0xFFFFFFFFu}},
                                     {ids(0xFFFFFF00u, 0xFFFFFFC7u), ids(0xFFFFFFC8u, 0xFFFFFFFFu)}}),
    [](const ::testing::TestParamInfo<ClearBatchCase>& info) { return info.param.name; });

// A request that fails, and what the command shows and returns.
struct ClearFaultCase {
  const char* name;
  Ranges ranges;  // empty: no list
  // Runs after the fixture is set up, so a responder set here replaces the one with the runaway
  // guard.
  std::function<void(TestService&)> arrange;
  std::string stdout_text;
  // Unsigned, as codes such as 0x418D0077 do not fit a positive int; the test casts the command's
  // return value to match.
  uint32_t result;
  // Requests that reached the service: a failed send leaves 0, a failed receive 1.
  size_t requests;
};
void PrintTo(const ClearFaultCase& c, std::ostream* os) { *os << c.name; }

// Answers request number `which` (from 1) with `reply`, the others with success.
std::function<void(TestService&)> answer_nth(size_t which, Bytes reply) {
  // The reply is captured by value because the lambda outlives this call. The service counts a
  // request before answering it, so the count equals which exactly while that request is answered.
  return [which, reply](TestService& s) {
    s.set_responder([&s, which, reply](const Request&) -> std::optional<Bytes> {
      return s.request_count() == which ? reply : clear_vlan_reply(0);
    });
  };
}

class ClearVlanFaultTest : public ClearVlanTest, public ::testing::WithParamInterface<ClearFaultCase> {};

TEST_P(ClearVlanFaultTest, AFailedRequestStopsTheCommand) {
  const ClearFaultCase& c = GetParam();
  // Empty ranges leave the argument out altogether, which selects clear-all; an argument with an
  // empty list is a different input.
  if (!c.ranges.empty()) cmd.vlan_ranges(kVlanList, c.ranges);
  c.arrange(service);
  EXPECT_EQ(static_cast<uint32_t>(run()), c.result);
  EXPECT_EQ(out, c.stdout_text);
  EXPECT_EQ(service.request_count(), c.requests);
  EXPECT_EQ(cmd.flush_count(), 0u);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// A failure in a full request of 200 entries adds a "Send VLAN bulk failure" line; one in the
// last, partly filled request or in a clear-all does not. A list of exactly 200 ids already counts
// as full, as the send failure case shows. With 201 ids, an error in the first request leaves the
// second unsent, hence one request. The 11-byte reply lacks just the last byte of its result.
INSTANTIATE_TEST_SUITE_P(
    Faults, ClearVlanFaultTest,
    ::testing::Values(
        // Only bytes 8-11 hold the result.
        ClearFaultCase{
            "OnlyBytesEightToElevenCount", {{1, 3}}, answer_nth(1, clear_vlan_reply(0, 0xFF)), "", 0, 1},
        ClearFaultCase{"ErrorInAFullRequest",
                       {{1, 201}},
                       answer_nth(1, clear_vlan_reply(0x418D0077u)),
                       "vlan bulk error: error 0x418d0077\nSend VLAN bulk failure 0x418d0077\n",
                       0x418D0077u,
                       1},
        ClearFaultCase{"ErrorInTheLastRequest",
                       {{1, 201}},
                       answer_nth(2, clear_vlan_reply(0x418D0077u)),
                       "vlan bulk error: error 0x418d0077\n",
                       0x418D0077u,
                       2},
        ClearFaultCase{"ErrorInClearAll",
                       {},
                       answer_nth(1, clear_vlan_reply(ETIMEDOUT)),
                       "vlan bulk error: timed out\n",
                       static_cast<uint32_t>(ETIMEDOUT),
                       1},
        ClearFaultCase{"SendFailsInAFullRequest",
                       {{1, 200}},
                       [](TestService&) { p::xport_fail_sends(1, EIO); },
                       "Communication with backend failed error 5\nSend VLAN bulk failure 0x1\n",
                       1,
                       0},
        ClearFaultCase{"SendFailsInClearAll",
                       {},
                       [](TestService&) { p::xport_fail_sends(1, EIO); },
                       "Communication with backend failed error 5\n",
                       1,
                       0},
        ClearFaultCase{"ReceiveFails",
                       {{1, 3}},
                       [](TestService&) { p::xport_fail_recvs({EINTR}); },
                       "",
                       TALLIX_E_FAILED,
                       1},
        // A reply too short to hold its result is a failure, and nothing more
        // is sent.
        ClearFaultCase{"ShortReplyInAFullRequest",
                       {{1, 201}},
                       answer_nth(1, cut(clear_vlan_reply(0), 11)),
                       "Send VLAN bulk failure 0x418d0001\n",
                       TALLIX_E_FAILED,
                       1},
        ClearFaultCase{"ShortReplyInClearAll", {}, answer_nth(1, Bytes(8, 0)), "", TALLIX_E_FAILED, 1}),
    [](const ::testing::TestParamInfo<ClearFaultCase>& info) { return info.param.name; });

TEST_F(ClearVlanTest, WithoutARequestHandleNothingIsCleared) {
  cmd.drop_request();
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_FAILED);
  EXPECT_EQ(out, "Couldn't get the handle.\n");
  EXPECT_EQ(service.request_count(), 0u);
}

// A list argument with no value must fail before anything is sent: taken as a missing list, it
// would clear every VLAN.
TEST_F(ClearVlanTest, ListArgumentWithoutValueIsNotAClearAll) {
  cmd.keyword(kVlanList);
  EXPECT_EQ(static_cast<uint32_t>(run()), TALLIX_E_FAILED);
  EXPECT_EQ(out, "if range bad 0\n");
  EXPECT_EQ(service.request_count(), 0u);
}

TEST_F(ClearVlanTest, ClearVlanBulkZeroesTheSlotAfterItsEntries) {
  // Room for the largest request: 12 header bytes, 200 entries of 32 and the trailing one. The
  // filler shows which bytes the call writes itself.
  Bytes request(6444, 0xEE);  // stale bytes everywhere
  EXPECT_EQ(clear_vlan_bulk(cmd.ctx(), request.data(), 1, cmd.request(), 0), 0u);
  const Bytes& sent = service.last().payload;
  // One entry and the trailing slot after the header: 12 + 2 * 32.
  ASSERT_EQ(sent.size(), 76u);
  EXPECT_EQ(hex(Bytes(sent.begin(), sent.begin() + 12)), "00 00 00 01 00 00 00 03 00 00 00 01");
  // The entry at bytes 12-43 is left unchecked, since this test never filled it in; the slot at
  // 44-75 must have lost its 0xEE bytes.
  EXPECT_EQ(Bytes(sent.begin() + 44, sent.end()), Bytes(32, 0));
}

// The same input given to the show and to the clear command.
struct ShowClearCase {
  const char* name;
  std::function<void(p::CliCommand&)> arrange;
  int show_result;
  std::string show_stdout;
  size_t show_requests;
  uint32_t clear_result;
  std::string clear_stdout;
  size_t clear_requests;
};
void PrintTo(const ShowClearCase& c, std::ostream* os) { *os << c.name; }

// Not built on ClearVlanTest, because each test runs two commands and needs a new service and
// command for each; the destructor clears what the last one set in the partition.
class ShowVersusClearTest : public ::testing::TestWithParam<ShowClearCase> {
 protected:
  ~ShowVersusClearTest() override { p::partition_reset(); }
};

TEST_P(ShowVersusClearTest, SameInputDifferentRules) {
  const ShowClearCase& c = GetParam();
  for (bool show : {true, false}) {
    SCOPED_TRACE(show ? "show" : "clear");
    // Must come before arrange, which may set partition capabilities; it also removes those left
    // by the show half.
    p::partition_reset();
    TestService service;
    service.set_responder([show](const Request&) -> std::optional<Bytes> {
      // The show command walks until it is told there is no more, so this reply without records
      // ends the walk after one request and prints nothing.
      return show ? CounterReply().result(TALLIX_E_NO_MORE).bytes() : clear_vlan_reply(0);
    });
    p::CliCommand cmd(kHandle);
    cmd.set_sink([](std::string_view) {});
    c.arrange(cmd);
    StdoutCapture capture;
    const int rc = show ? show_vlan_counters(cmd.ctx()) : tallix_clear_vlan(cmd.ctx());
    const std::string out = capture.take();
    // Both sides are compared as unsigned, so the show command's int and the clear command's error
    // codes fit one check.
    EXPECT_EQ(static_cast<uint32_t>(rc), show ? static_cast<uint32_t>(c.show_result) : c.clear_result);
    EXPECT_EQ(out, show ? c.show_stdout : c.clear_stdout);
    EXPECT_EQ(service.request_count(), show ? c.show_requests : c.clear_requests);
  }
}

// Show returns 0 in all five cases, even where it prints an error, while clear returns
// TALLIX_E_FAILED for a list without ranges or a missing handle. On a standby or with the K4 KEM
// capability, show refuses without a request, but clear still sends its one clear-all and prints
// nothing.
INSTANTIATE_TEST_SUITE_P(
    Inputs, ShowVersusClearTest,
    ::testing::Values(
        ShowClearCase{"ListWithoutRanges", [](p::CliCommand& c) { c.vlan_ranges(kVlanList, {}); }, 0,
                      "if range bad 0\n", 0, TALLIX_E_FAILED, "if range bad 0\n", 0},
        ShowClearCase{"NoList", [](p::CliCommand&) {}, 0, "", 1, 0, "", 1},  // a walk; a clear-all
        ShowClearCase{"Standby", [](p::CliCommand& c) { c.set_redundancy_role(2); }, 0,
                      "This command is not enabled on Standby SUP.\n", 0, 0, "", 1},
        ShowClearCase{"K4Kem", [](p::CliCommand&) { p::partition_set_caps({p::kCapK4Kem}); }, 0,
                      "vlan counters are not supported in K4 KEM\n", 0, 0, "", 1},
        ShowClearCase{"NoRequestHandle", [](p::CliCommand& c) { c.drop_request(); }, 0,
                      "Couldn't get the handle.\n", 0, TALLIX_E_FAILED, "Couldn't get the handle.\n", 0}),
    [](const ::testing::TestParamInfo<ShowClearCase>& info) { return info.param.name; });

}  // namespace
