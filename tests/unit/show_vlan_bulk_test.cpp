// The show-VLAN-counters command with a VLAN list: ranges expanded into
// requests of up to 200 VLANs, the records printed into the command's reply,
// and what each kind of failed or short request leaves behind.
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

// Differs from the 3 that opens each request, so a handle written into the message, or the 3 used
// as a handle, would show.
constexpr uint32_t kHandle = 7;
constexpr uint32_t kVlanList = 0x13030004u;
// A command that has not ended after this many requests would go on for
// ever; the service then answers with kRunaway so that the test ends.
constexpr size_t kMaxRequests = 5;
// As a nonzero result it fails the request, which is what makes the command stop.
constexpr uint32_t kRunaway = 0x0BADBAD0u;

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// The count already includes the request being answered, so requests 1 to 5 get full answers and
// the sixth gets kRunaway. The responder keeps a reference to the service it is installed in.
void answer_every_get(TestService& s) {
  s.set_responder([&s](const Request& r) -> std::optional<Bytes> {
    if (s.request_count() > kMaxRequests) return CounterReply().result(kRunaway).bytes();
    return vlan_get_answer(r.payload);
  });
}

std::vector<uint32_t> iota_ids(uint32_t first, uint32_t last) {
  std::vector<uint32_t> ids;
  // The counter is 64 bits wide because `last` is included: at 0xFFFFFFFF a 32-bit counter would
  // wrap to 0 and the loop would not end. If `first` is above `last` the list is empty.
  for (uint64_t v = first; v <= last; ++v) ids.push_back(static_cast<uint32_t>(v));
  return ids;
}

// Fixture with two separate outputs: `out` is what the command writes to stdout, and printed()
// gives the VLAN ids found in the command's flushed reply. Partition state is shared by the
// process, so it is reset before and after each test. Every request is answered in full unless a
// test installs another responder.
class ShowVlanBulkTest : public ::testing::Test {
 protected:
  ShowVlanBulkTest() : cmd(kHandle) {
    p::partition_reset();
    // The sink throws the text away; tests read it back through flushed_text().
    cmd.set_sink([](std::string_view) {});
    answer_every_get(service);
  }
  ~ShowVlanBulkTest() override { p::partition_reset(); }

  int run(const Ranges& ranges) {
    cmd.vlan_ranges(kVlanList, ranges);
    StdoutCapture capture;
    const int rc = show_vlan_counters(cmd.ctx());
    out = capture.take();
    return rc;
  }
  // Looks at flushed text alone. Records written but not yet flushed do not appear here.
  std::vector<uint32_t> printed() const { return printed_vlan_ids(cmd.flushed_text()); }

  TestService service;
  p::CliCommand cmd;
  std::string out;
};

// One request as the service should see it: its entry count and the ids of
// its first and last entry.
struct Batch {
  // Ids between the two ends are not listed; the test compares them with what was printed instead.
  uint32_t count, first, last;
};

struct BatchCase {
  const char* name;
  Ranges ranges;
  std::vector<Batch> batches;
};
// GoogleTest finds this by argument type and prints the case name on failure instead of the raw
// bytes of the struct.
void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.name; }

class ShowVlanBatchTest : public ShowVlanBulkTest, public ::testing::WithParamInterface<BatchCase> {};

TEST_P(ShowVlanBatchTest, RangesBecomeRequestsOfAtMostTwoHundredPrintedInOrder) {
  const BatchCase& c = GetParam();
  EXPECT_EQ(run(c.ranges), 0);

  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), c.batches.size());
  std::vector<uint32_t> asked;
  for (size_t i = 0; i < requests.size(); ++i) {
    const Bytes& b = requests[i].payload;
    const Batch& want = c.batches[i];
    SCOPED_TRACE("request " + std::to_string(i));
    EXPECT_EQ(requests[i].opcode, TALLIX_OPC_GET_VLAN_COUNTERS);
    // The header is 13 bytes and each entry 32, so a full request of 200 is 6413 bytes. This must
    // hold before the loop below indexes into the entries.
    ASSERT_EQ(b.size(), 13u + 32 * size_t{want.count});
    EXPECT_EQ(be32(b, 0), 3u);
    EXPECT_EQ(be32(b, 4), TALLIX_REQ_GET);
    EXPECT_EQ(b[8], 0);
    EXPECT_EQ(be32(b, 9), want.count);
    for (size_t k = 0; k < want.count; ++k) {
      EXPECT_EQ(be32(b, 13 + 32 * k), TALLIX_KEY_VLAN);
      // Only the first 8 bytes of an entry, type and id, are filled. The assertion stops at the
      // first stray byte rather than reporting up to 24 per entry.
      for (size_t j = 8; j < 32; ++j) ASSERT_EQ(b[13 + 32 * k + j], 0) << "entry " << k;
    }
    const auto ids = vlan_get_ids(b);
    // front() and back() need at least one id; that holds because each batch in the table has a
    // count above zero.
    EXPECT_EQ(ids.front(), want.first);
    EXPECT_EQ(ids.back(), want.last);
    asked.insert(asked.end(), ids.begin(), ids.end());
  }
  EXPECT_EQ(printed(), asked);  // every record, in request order
  // One flush for the whole command, however many requests it took, and also when there were none.
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(out, "");
  for (const auto& r : p::xport_recv_log()) {
    EXPECT_EQ(r.handle, kHandle);
    EXPECT_EQ(r.options.word[0], 1u);
    EXPECT_EQ(r.options.word[2], 50u);
  }
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// Requests are filled across range borders: {1, 150} and {1001, 1100} give 150 + 50 entries ending
// at 1050, then the remaining 50. Duplicates stay and backward ranges add nothing. 0xFFFFFF00 to
// 0xFFFFFFFF is 256 ids, so 200 end at 0xFFFFFFC7 and 56 follow. The last two cases end a range at
// the largest 32-bit id, where an expansion that steps past it would wrap and run on; the final
// one also checks that the next range is still taken.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ShowVlanBatchTest,
    ::testing::Values(
        BatchCase{"TwoHundred", {{1, 200}}, {{200, 1, 200}}},
        BatchCase{"TwoHundredOne", {{1, 201}}, {{200, 1, 200}, {1, 201, 201}}},
        BatchCase{"FourHundredFifty", {{1, 450}}, {{200, 1, 200}, {200, 201, 400}, {50, 401, 450}}},
        BatchCase{"RangesShareARequest", {{10, 11}, {20, 20}}, {{3, 10, 20}}},
        BatchCase{"CountRunsOnAcrossRanges", {{1, 150}, {1001, 1100}}, {{200, 1, 1050}, {50, 1051, 1100}}},
        BatchCase{"DuplicatesAreKept", {{5, 6}, {5, 6}}, {{4, 5, 6}}},
        BatchCase{"BackwardRangesYieldNothing", {{5, 4}, {100, 1}}, {}},
        BatchCase{"BackwardRangeAmongOthers", {{5, 4}, {7, 8}}, {{2, 7, 8}}},
        BatchCase{"EndsAtTheLargestId",
                  {{0xFFFFFF00u, 0xFFFFFFFFu}},
                  {{200, 0xFFFFFF00u, 0xFFFFFFC7u}, {56, 0xFFFFFFC8u, 0xFFFFFFFFu}}},
        BatchCase{"LargestIdAloneThenMore", {{0xFFFFFFFFu, 0xFFFFFFFFu}, {3, 3}}, {{2, 0xFFFFFFFFu, 3}}}),
    [](const ::testing::TestParamInfo<BatchCase>& info) { return info.param.name; });

TEST_F(ShowVlanBulkTest, ReplyLinesOfOneVlan) {
  service.set_responder([](const Request&) -> std::optional<Bytes> {
    return CounterReply()
        .add(vlan_record(4094).counter(27, 0xFFFFFFFFFFFFFFFFull).counter(7, 1).counter(28, 1))
        .bytes();
  });
  EXPECT_EQ(run({{4094, 4094}}), 0);
  EXPECT_EQ(cmd.flushed_text(),
            "Vlan Id                             :4094 \n"
            "L2 Unicast Octets                   :409408 \n"
            "L2 Unicast Packets                  :409409 \n"
            "L2 Multicast Octets                 :409410 \n"
            "L2 Multicast Packets                :409411 \n"
            "L2 Broadcast Octets                 :409412 \n"
            "L2 Broadcast Packets                :409413 \n"
            "L2 Unknown Octets                   :409414 \n"
            "L2 Unknown Packets                  :409415 \n"
            "L3 Routed Octets In                 :409416 \n"
            "L3 Routed Packets In                :409417 \n"
            "L3 Routed Octets Out                :409418 \n"
            "L3 Routed Packets Out               :409419 \n"
            "L3 Multicast Octets In              :409420 \n"
            "L3 Multicast Packets In             :409421 \n"
            "L3 Multicast Octets Out             :409422 \n"
            "L3 Multicast Packets Out            :409423 \n"
            "L3 Unicast Octets In                :409424 \n"
            "L3 Unicast Packets In               :409425 \n"
            "L3 Unicast Octets Out               :409426 \n"
            "L3 Unicast Packets Out              :18446744073709551615 \n");
  EXPECT_EQ(out, "");
}

TEST_F(ShowVlanBulkTest, UnknownVlanGetsOnlyItsLineAndTheOthersArePrinted) {
  service.set_responder([](const Request&) -> std::optional<Bytes> {
    return CounterReply()
        .add(vlan_record(10))
        .add(vlan_record(11).result(TALLIX_E_INVALID))
        .add(vlan_record(12))
        .bytes();
  });
  EXPECT_EQ(run({{10, 12}}), 0);
  EXPECT_EQ(out, "VLAN 11 not found in current VLAN database\n");
  EXPECT_EQ(printed(), (std::vector<uint32_t>{10, 12}));
}

TEST_F(ShowVlanBulkTest, ListWithoutRangesSendsNothing) {
  // An empty list is reported on stdout but is no failure: the result is 0, and the flush still
  // happens with nothing to show.
  EXPECT_EQ(run({}), 0);
  EXPECT_EQ(out, "if range bad 0\n");
  EXPECT_EQ(service.request_count(), 0u);
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(cmd.flushed_text(), "");
}

TEST_F(ShowVlanBulkTest, SendVlanBulkWritesTheHeaderAndNeverFlushes) {
  // Room for a full request, of which two entries are used. The header stays zero here so that the
  // check below shows the call wrote it.
  Bytes request(13 + 32 * 200, 0);
  request[13 + 7] = 5;  // entry 0: key_id 5
  request[13 + 32 + 7] = 6;
  // Low byte of each entry's key type, which sits in the 4 bytes before the id.
  request[13 + 3] = request[13 + 32 + 3] = 1;
  EXPECT_EQ(send_vlan_bulk(cmd.ctx(), request.data(), 2, cmd.request()), 0u);
  EXPECT_EQ(hex(Bytes(request.begin(), request.begin() + 13)), "00 00 00 03 00 00 00 01 00 00 00 00 02");
  // Only the 13 header bytes and two entries go out, 77 bytes, not the whole buffer.
  EXPECT_EQ(service.last().payload, Bytes(request.begin(), request.begin() + 13 + 64));
  EXPECT_EQ(p::xport_sent_log().at(0).handle, kHandle);
  EXPECT_EQ(cmd.flush_count(), 0u);
  // The printed records are still pending; flushing is left to the caller.
  EXPECT_EQ(printed_vlan_ids(cmd.pending_text()), (std::vector<uint32_t>{5, 6}));
}

// A request that fails or comes back short, and what the command shows.
struct FaultCase {
  const char* name;
  Ranges ranges;
  std::function<void(TestService&)> arrange;
  std::string stdout_text;
  uint32_t result;
  // Requests that reached the service. A failed send does not count, so those cases expect 0.
  size_t requests;
  std::vector<uint32_t> printed;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// Answers request number `which` (from 1) with `reply`, every other one in full.
std::function<void(TestService&)> answer_nth(size_t which, std::function<Bytes(const Request&)> reply) {
  // The outer function is the `arrange` step and the inner one the responder. `which` and `reply`
  // are copied because the responder outlives this call.
  return [which, reply](TestService& s) {
    s.set_responder([&s, which, reply](const Request& r) -> std::optional<Bytes> {
      if (s.request_count() == which) return reply(r);
      return vlan_get_answer(r.payload);
    });
  };
}

// A header with an error result and no records.
Bytes error_reply(const Request&) { return CounterReply().result(0x418D0077u).bytes(); }  // 53 bytes

// The first `n` records of a full answer; count says `n` unless told.
std::function<Bytes(const Request&)> first_records(uint32_t n, std::optional<uint32_t> count = std::nullopt) {
  return [n, count](const Request& r) {
    CounterReply reply;
    const auto ids = vlan_get_ids(r.payload);
    // `n` must not exceed the number of ids in the request, since ids[i] is not checked.
    for (uint32_t i = 0; i < n; ++i) reply.add(vlan_record(ids[i]));
    if (count) reply.count(*count);
    return reply.bytes();
  };
}

class ShowVlanFaultTest : public ShowVlanBulkTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ShowVlanFaultTest, FailedOrShortRequestsStopTheCommand) {
  const FaultCase& c = GetParam();
  c.arrange(service);
  EXPECT_EQ(static_cast<uint32_t>(run(c.ranges)), c.result);
  EXPECT_EQ(out, c.stdout_text);
  EXPECT_EQ(service.request_count(), c.requests);
  EXPECT_EQ(printed(), c.printed);
  // The flush happens on failure too, so records printed before the fault still reach the user.
  EXPECT_EQ(cmd.flush_count(), 1u);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, ShowVlanFaultTest,
    ::testing::Values(
        // A 53-byte reply with an error result is a normal failed request.
        FaultCase{"ErrorInAFullRequest",
                  {{1, 201}},
                  answer_nth(1, error_reply),
                  "vlan bulk error: error 0x418d0077\nSend VLAN bulk failure 0x418d0077\n",
                  0x418D0077u,
                  1,
                  {}},
        FaultCase{"ErrorInTheLastRequest",
                  {{1, 201}},
                  answer_nth(2, error_reply),
                  "vlan bulk error: error 0x418d0077\n",
                  0x418D0077u,
                  2,
                  iota_ids(1, 200)},
        FaultCase{"SendFailsInAFullRequest",
                  {{1, 200}},
                  [](TestService&) { p::xport_fail_sends(1, EIO); },
                  "Communication with backend failed error 5\nSend VLAN bulk failure 0x1\n",
                  1,
                  0,
                  {}},
        FaultCase{"SendFailsInTheLastRequest",
                  {{1, 3}},
                  [](TestService&) { p::xport_fail_sends(1, EIO); },
                  "Communication with backend failed error 5\n",
                  1,
                  0,
                  {}},
        FaultCase{"ReceiveFails",
                  {{1, 3}},
                  [](TestService&) { p::xport_fail_recvs({EINTR}); },
                  "",
                  TALLIX_E_FAILED,
                  1,
                  {}},
        FaultCase{"ReplyShorterThanItsHeader",
                  {{1, 3}},
                  [](TestService&) { p::xport_truncate_replies(1, 52); },
                  "",
                  TALLIX_E_FAILED,
                  1,
                  {}},
        FaultCase{"ReplyCountsFewerRecords",
                  {{10, 12}},
                  answer_nth(1, first_records(2)),
                  "vlan bulk reply short: 2 of 3 VLANs returned\n",
                  TALLIX_E_FAILED,
                  1,
                  {10, 11}},
        FaultCase{"ReplyHoldsFewerRecordsThanItCounts",
                  {{10, 12}},
                  [](TestService& s) {
                    answer_nth(1, first_records(3))(s);
                    p::xport_truncate_replies(1, 53 + 2 * 548 + 547);
                  },
                  "vlan bulk reply short: 2 of 3 VLANs returned\n",
                  TALLIX_E_FAILED,
                  1,
                  {10, 11}},
        FaultCase{"HeaderOnlySuccess",
                  {{10, 12}},
                  answer_nth(1, first_records(0)),
                  "vlan bulk reply short: 0 of 3 VLANs returned\n",
                  TALLIX_E_FAILED,
                  1,
                  {}},
        FaultCase{"ShortFullRequest",
                  {{1, 201}},
                  answer_nth(1, first_records(199)),
                  "vlan bulk reply short: 199 of 200 VLANs returned\nSend VLAN bulk failure 0x418d0001\n",
                  TALLIX_E_FAILED,
                  1,
                  iota_ids(1, 199)},
        // Records beyond those asked for are not read.
        FaultCase{"MoreRecordsThanAsked",
                  {{10, 11}},
                  answer_nth(1,
                             [](const Request&) {
                               return CounterReply()
                                   .add(vlan_record(10))
                                   .add(vlan_record(11))
                                   .add(vlan_record(99))
                                   .bytes();
                             }),
                  "",
                  0,
                  1,
                  {10, 11}}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return info.param.name; });

}  // namespace
