// The interface counter query: the request it builds from a range list, the
// wait it asks for, the list it hands out, and who owns what on each path.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "chassis.h"
#include "intf_requests.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

// A CounterList as bytes: big-endian count, then the records.
Bytes list_bytes(const CounterList* list) {
  // The count is put together from single bytes, so the result does not depend on the byte order
  // of the host.
  const auto* b = reinterpret_cast<const uint8_t*>(list);
  uint32_t count = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  // The length comes from the list's own count: two records make 4 + 2 * 548 = 1100 bytes. Copying
  // all of them also lets ASan catch a list allocated too small for its count.
  return Bytes(b, b + 4 + 548 * size_t{count});
}

// Writes the count into the last byte alone, so it serves for lists of up to 255 records.
Bytes expected_list(const std::vector<Record>& records) {
  Bytes b = {0, 0, 0, static_cast<uint8_t>(records.size())};
  for (const auto& r : records) b.insert(b.end(), r.bytes().begin(), r.bytes().end());
  return b;
}

std::vector<Record> records_for(const Request& req) {
  // One record per requested if_index, keyed by it.
  std::vector<Record> out;
  // The request holds its entry count at byte 9 and its 32-byte entries from byte 13, each with
  // the if_index 4 bytes in. The first index is thus at byte 17 and the second at byte 49.
  uint32_t count = be32(req.payload, 9);
  for (uint32_t k = 0; k < count; ++k)
    out.push_back(Record().distinct(k + 1).key(2, be32(req.payload, 13 + 32 * size_t{k} + 4)));
  return out;
}

class IntfGetTest : public ::testing::Test {
 protected:
  IntfGetTest()
      : chassis_([] {
          auto ports = ethernet_ports(1, 1, 12);
          auto slot2 = ethernet_ports(2, 1, 8);
          ports.insert(ports.end(), slot2.begin(), slot2.end());
          return ports;
        }()) {
    // Answers every query with one record per interface asked for.
    service.set_responder([](const Request& req) {
      CounterReply reply;
      for (const auto& r : records_for(req)) reply.add(r);
      return std::optional<Bytes>(reply.bytes());
    });
  }
  ChassisScope chassis_;
  TestService service;
};

// The 45 bytes are 13 of header and one 32-byte entry.
TEST_F(IntfGetTest, OneInterfaceSendsFortyFiveBytesWaitsTenAndGetsItsRecord) {
  const Record rec = Record().distinct(7).key(2, eth(1, 5));
  service.reply(CounterReply().add(rec).bytes());
  CounterList* list = nullptr;
  // The temporary Ranges lives until the end of the full expression, so the pointer from get()
  // stays valid throughout the call.
  ASSERT_EQ(tallix_get_intf_counters(3, Ranges::one(eth(1, 5)).get(), &list, 0), 0u);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_bytes(list), expected_list({rec}));
  // The list belongs to the caller and goes back through tallix_lib_free, here after its bytes
  // have been compared.
  tallix_lib_free(list);

  ASSERT_EQ(service.request_count(), 1u);
  const Request& req = service.last();
  EXPECT_EQ(req.opcode, 0x7805u);
  EXPECT_EQ(req.to.node, 0xFE000000u);
  EXPECT_EQ(req.to.service, 399u);
  EXPECT_EQ(hex(req.payload), hex(intf_counter_request(1, 0, {eth(1, 5)})));
  EXPECT_EQ(recv_waits(), std::vector<uint32_t>{10});
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(IntfGetTest, RangesExpandInRangeOrderThenPortOrderAndTheFlagPassesThrough) {
  // Ranges are taken as given, not sorted; gaps in a range hold no port.
  Ranges ranges(
      {{eth(2, 7), eth(2, 20)}, {eth(1, 3), eth(1, 4)}, {eth(1, 13), eth(1, 90)}, {eth(1, 1), eth(1, 1)}});
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters(3, ranges.get(), &list, 1), 0u);
  tallix_lib_free(list);
  EXPECT_EQ(hex(service.last().payload),
            hex(intf_counter_request(1, 1, {eth(2, 7), eth(2, 8), eth(1, 3), eth(1, 4), eth(1, 1)})));
}

// The convenience query waits 10 for up to ten interfaces, 50 beyond,
// counting interfaces after expansion across all ranges.
struct WaitCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  // Ports left after expansion; expected both as the request's entry count and as the number of
  // records returned.
  uint32_t entries;
  uint32_t wait;
};
void PrintTo(const WaitCase& c, std::ostream* os) { *os << c.name; }

// IntfGetTest is a plain fixture so that TEST_F can use it; WithParamInterface adds GetParam() for
// this suite.
class IntfGetWaitTest : public IntfGetTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(IntfGetWaitTest, WaitFollowsTheNumberOfInterfaces) {
  const WaitCase& c = GetParam();
  // One word for the count and two for each range, so two ranges take five words. A vector of
  // uint32_t gives zeroed and suitably aligned storage, which must outlive the query below.
  std::vector<uint32_t> words(1 + 2 * c.ranges.size(), 0);
  auto* ranges = reinterpret_cast<IfIndexRangeList*>(words.data());
  ranges->count = static_cast<uint16_t>(c.ranges.size());
  for (size_t i = 0; i < c.ranges.size(); ++i) ranges->range[i] = {c.ranges[i].first, c.ranges[i].second};

  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters(3, ranges, &list, 0), 0u);
  EXPECT_EQ(be32(list_bytes(list), 0), c.entries);
  tallix_lib_free(list);
  EXPECT_EQ(be32(service.last().payload, 9), c.entries);
  EXPECT_EQ(recv_waits(), std::vector<uint32_t>{c.wait});
}

// The limit lies between 10 and 11 interfaces and applies to the sum: six and six make 12 and wait
// 50, though neither range passes ten alone. The last case spans both slots and finds 12 + 8 = 20
// ports.
INSTANTIATE_TEST_SUITE_P(
    Sizes, IntfGetWaitTest,
    ::testing::Values(WaitCase{"TenInOneRange", {{eth(1, 1), eth(1, 10)}}, 10, 10},
                      WaitCase{"ElevenInOneRange", {{eth(1, 1), eth(1, 11)}}, 11, 50},
                      WaitCase{"FivePlusFive", {{eth(1, 1), eth(1, 5)}, {eth(2, 1), eth(2, 5)}}, 10, 10},
                      WaitCase{"SixPlusSix", {{eth(1, 1), eth(1, 6)}, {eth(2, 1), eth(2, 6)}}, 12, 50},
                      // A wide range counts its ports, not its if_index span.
                      WaitCase{"WideRangeFewPorts", {{eth(2, 0), eth(2, 0xFFFF)}}, 8, 10},
                      WaitCase{"TwentyAcrossSlots", {{eth(1, 0), eth(2, 0xFFFF)}}, 20, 50}),
    [](const auto& info) { return std::string(info.param.name); });

// The request step sends and fills in the message, the response step uses that message to receive
// and hands out a copy of the reply, and the parse step turns the copy into a list. The wait is 50
// even for two interfaces, unlike the 10 of the convenience query.
TEST_F(IntfGetTest, StepsRunByTheCallerWaitFiftyAndParseTheCopy) {
  const Record a = Record().distinct(1).key(2, eth(1, 1));
  const Record b = Record().distinct(2).key(2, eth(1, 2));
  // A non-zero result in the header does not stop the records being handed on.
  service.reply(CounterReply().result(0x418D0099u).add(a).add(b).bytes());
  XportMessage sent;
  ASSERT_EQ(tallix_get_intf_counters_req(3, Ranges({{eth(1, 1), eth(1, 2)}}).get(), 0, &sent), 0u);
  void* copy = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_rsp(3, &copy, &sent), 0u);
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_parse(static_cast<const uint8_t*>(copy), &list), 0u);
  EXPECT_EQ(list_bytes(list), expected_list({a, b}));
  // The copy and the list are separate allocations, and the caller frees both.
  tallix_lib_free(copy);
  tallix_lib_free(list);
  EXPECT_EQ(recv_waits(), std::vector<uint32_t>{50});
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(IntfGetTest, NewEntryPointGivesTheSameAnswer) {
  Ranges ranges({{eth(1, 1), eth(1, 3)}});
  CounterList* via_new = nullptr;
  CounterList* via_old = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_new(3, ranges.get(), &via_new, 1), 0u);
  ASSERT_EQ(tallix_get_intf_counters(3, ranges.get(), &via_old, 1), 0u);
  EXPECT_EQ(list_bytes(via_new), list_bytes(via_old));
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].payload, reqs[1].payload);
  EXPECT_EQ(recv_waits(), (std::vector<uint32_t>{10, 10}));
  tallix_lib_free(via_new);
  tallix_lib_free(via_old);
}

// Exchange failures: the result, and that the caller's list pointer is left
// alone, nothing stays undropped and nothing leaks (under ASan).
struct ExchangeFailCase {
  const char* name;
  std::function<void(TestService&)> arrange;
  uint32_t result;
  // Receive calls expected: 0 when the send already failed, otherwise 1, so a failed receive is
  // not tried again.
  size_t receives;
};
void PrintTo(const ExchangeFailCase& c, std::ostream* os) { *os << c.name; }

class IntfGetExchangeFailTest : public IntfGetTest, public ::testing::WithParamInterface<ExchangeFailCase> {};

TEST_P(IntfGetExchangeFailTest, FailureIsReturnedAndTheListLeftAlone) {
  const ExchangeFailCase& c = GetParam();
  c.arrange(service);
  // A non-null marker that is compared but not dereferenced. Starting from null would hide a
  // failure path that stores null in the caller's pointer.
  auto* sentinel = reinterpret_cast<CounterList*>(0x1);
  CounterList* list = sentinel;
  EXPECT_EQ(tallix_get_intf_counters(3, Ranges::one(eth(1, 1)).get(), &list, 0), c.result);
  EXPECT_EQ(list, sentinel);
  EXPECT_EQ(p::xport_recv_log().size(), c.receives);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// Transport failures come back as plain errno values, while a reply that arrives but cannot be
// used gives TALLIX_E_INVALID. In the last case the header claims three records and only one
// follows.
INSTANTIATE_TEST_SUITE_P(
    Paths, IntfGetExchangeFailTest,
    ::testing::Values(
        // A failed get send reports errno.
        ExchangeFailCase{"SendFails", [](TestService&) { p::xport_fail_sends(1, EAGAIN); }, EAGAIN, 0},
        ExchangeFailCase{"ReceiveFails", [](TestService&) { p::xport_fail_recvs({EIO}); }, EIO, 1},
        ExchangeFailCase{"NoReplyComes", [](TestService& s) { s.reply(std::nullopt); }, ETIMEDOUT, 1},
        ExchangeFailCase{"ReplyWithoutRecords", [](TestService& s) { s.reply(CounterReply().bytes()); },
                         TALLIX_E_INVALID, 1},
        ExchangeFailCase{"ReplyShorterThanItsCount",
                         [](TestService& s) { s.reply(CounterReply().count(3).add(Record()).bytes()); },
                         TALLIX_E_INVALID, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The same reply makes the full query fail with TALLIX_E_INVALID; called directly, the message
// parser accepts it and allocates a list with count 0, which still has to be freed.
TEST_F(IntfGetTest, ParseOfAReceivedReplyWithoutRecordsIsAnEmptyList) {
  service.reply(CounterReply().bytes());
  XportMessage sent;
  ASSERT_EQ(tallix_get_intf_counters_req(3, Ranges::one(eth(1, 1)).get(), 0, &sent), 0u);
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = 50;
  // The token ties the receive to the request and is read from the sent message, so this must come
  // before that message is dropped.
  opts.word[3] = xport_reply_token_get(&sent);
  xport_drop(3, &sent);
  XportMessage reply;
  ASSERT_EQ(xport_recv(3, &reply, &opts), 0);
  CounterList* list = nullptr;
  EXPECT_EQ(tallix_parse_intf_stats(&reply, &list), 0u);
  // Dropped before the list is read, so the list must not point into the message.
  xport_drop(3, &reply);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list_bytes(list), (Bytes{0, 0, 0, 0}));
  tallix_lib_free(list);
}

}  // namespace
