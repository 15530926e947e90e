// The VLAN counter query: the get and get-next requests byte for byte, the
// limit of 1 to 200 ids, and what comes back in the CounterList.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <numeric>
#include <ostream>

#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"
#include "vlan_requests.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr uint32_t kHandle = 7;

// The list does not come with a size, so it is worked out from the big-endian count in its first
// four bytes, at 548 bytes a record. The list must be a valid one, as that many bytes are read.
Bytes list_bytes(const CounterList* list) {
  const auto* b = reinterpret_cast<const uint8_t*>(list);
  const uint32_t count = (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
  return Bytes(b, b + 4 + 548 * size_t{count});
}

// The service plays the backend: tests script its replies, call the client and then look at the
// recorded requests.
class VlanClientTest : public ::testing::Test {
 protected:
  TestService service;
};

TEST_F(VlanClientTest, GetSendsOneEntryPerIdAndReturnsTheRecordsInReplyOrder) {
  // The service answers in an order of its own; the list keeps it.
  const Bytes reply =
      CounterReply().add(vlan_record(30)).add(vlan_record(10)).add(vlan_record(20).result(5)).bytes();
  service.reply(reply);
  const uint32_t ids[] = {10, 20, 30};
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_vlan_counters(kHandle, ids, 3, &list, 1), 0u);

  const Request& req = service.last();
  EXPECT_EQ(req.opcode, TALLIX_OPC_GET_VLAN_COUNTERS);
  // A 13-byte header and 32 bytes for each id, 109 in all.
  ASSERT_EQ(req.payload.size(), 13u + 3 * 32);
  EXPECT_EQ(be32(req.payload, 0), 3u);  // mark
  EXPECT_EQ(be32(req.payload, 4), TALLIX_REQ_GET);
  EXPECT_EQ(req.payload[8], 1);  // the caller's flag
  EXPECT_EQ(vlan_get_ids(req.payload), (std::vector<uint32_t>{10, 20, 30}));
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(be32(req.payload, 13 + 32 * k), TALLIX_KEY_VLAN);
    // Key type and id fill the first 8 bytes of an entry; the other 24 must go out as zeros.
    for (size_t i = 8; i < 32; ++i)
      EXPECT_EQ(req.payload[13 + 32 * k + i], 0) << "entry " << k << " byte " << i;
  }
  EXPECT_EQ(recv_waits(), (std::vector<uint32_t>{50}));

  ASSERT_NE(list, nullptr);
  Bytes expected = {0, 0, 0, 3};
  // The list is the record count followed by the reply's bytes from 53 on, where its header ends.
  // The records are thus expected unchanged, including the result 5 of VLAN 20.
  expected.insert(expected.end(), reply.begin() + 53, reply.end());
  EXPECT_EQ(list_bytes(list), expected);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
  // A returned list belongs to the caller, who gives it back through the library's own free
  // function.
  tallix_lib_free(list);
}

TEST_F(VlanClientTest, GetNextOfZeroSendsTheFortyFiveBytesOfAWalkStart) {
  service.reply(CounterReply().next_key_id(4).add(vlan_record(1)).bytes());
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_next_vlan_counters(kHandle, 0, &list, 0), 0u);
  // The 21 bytes written out cover the header, the key type and key id 0; the resize adds zeros up
  // to 13 + 32 = 45.
  Bytes want = {0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0};
  want.resize(45, 0);
  EXPECT_EQ(hex(service.last().payload), hex(want));
  EXPECT_EQ(service.last().opcode, TALLIX_OPC_GET_VLAN_COUNTERS);
  tallix_lib_free(list);
}

// How many ids a request may carry.
struct LimitCase {
  uint32_t count;
  // False means the call must be refused before anything reaches the service.
  bool sent;
};
void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.count << (c.sent ? " ids, sent" : " ids, refused");
}

class VlanLimitTest : public VlanClientTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(VlanLimitTest, OneToTwoHundredIdsGoOutAndOthersAreRefusedBeforeSending) {
  const LimitCase& c = GetParam();
  // Capped so that a count of 0xFFFFFFFF does not allocate gigabytes; that call must be refused
  // without reading the ids. The extra element keeps the vector non-empty for a count of 0, so the
  // refusal is due to the count and not to a null pointer.
  std::vector<uint32_t> ids(std::min<uint32_t>(c.count, 300) + 1);
  std::iota(ids.begin(), ids.end(), 1);
  // Builds the answer from the request, so one responder serves each count that is sent.
  service.set_responder([](const Request& r) { return vlan_get_answer(r.payload); });
  CounterList* list = reinterpret_cast<CounterList*>(0x1);  // untouched when refused
  const uint32_t rc = tallix_get_vlan_counters(kHandle, ids.data(), c.count, &list, 0);
  if (!c.sent) {
    EXPECT_EQ(rc, TALLIX_E_INVALID);
    EXPECT_EQ(service.request_count(), 0u);
    EXPECT_EQ(list, reinterpret_cast<CounterList*>(0x1));
    return;
  }
  ASSERT_EQ(rc, 0u);
  ASSERT_EQ(service.request_count(), 1u);
  // 200 ids make a request of 6413 bytes, and the list below comes to 109604.
  EXPECT_EQ(service.last().payload.size(), 13u + 32 * size_t{c.count});
  EXPECT_EQ(list_bytes(list).size(), 4u + 548 * size_t{c.count});
  tallix_lib_free(list);
}

INSTANTIATE_TEST_SUITE_P(Counts, VlanLimitTest,
                         ::testing::Values(LimitCase{0, false}, LimitCase{1, true}, LimitCase{200, true},
                                           LimitCase{201, false}, LimitCase{0xFFFFFFFFu, false}),
                         [](const auto& info) { return "Ids" + std::to_string(info.param.count); });

// Uses the request and response steps on their own. A request type of 3, neither get nor get-next,
// goes out as given, so checking it is up to the caller of this step.
TEST_F(VlanClientTest, RequestStepWritesTheGivenRequestTypeUnchecked) {
  const uint32_t ids[] = {42};
  // Links the two steps: the request step fills it in and the response step takes it over,
  // dropping it even when the wait times out.
  XportMessage sent;
  ASSERT_EQ(tallix_get_vlan_counters_req(kHandle, ids, 1, 3, 0, &sent), 0u);
  EXPECT_EQ(be32(service.last().payload, 4), 3u);
  EXPECT_EQ(be32(service.last().payload, 13 + 4), 42u);
  // Nobody answered: the receiver still drops the sent message.
  void* copy = nullptr;
  EXPECT_EQ(tallix_get_vlan_counters_rsp(kHandle, &copy, &sent), static_cast<uint32_t>(ETIMEDOUT));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// Both parsers get the same bytes and must build equal lists. The reply's result 9 does not stop
// either of them, as parsing looks at the records and not at the overall result.
TEST_F(VlanClientTest, ParseIsTheInterfaceParse) {
  const Bytes reply = CounterReply().result(9).add(vlan_record(3)).add(vlan_record(4)).bytes();
  CounterList* vlan = nullptr;
  CounterList* intf = nullptr;
  ASSERT_EQ(tallix_get_vlan_counters_parse(reply.data(), &vlan), 0u);
  ASSERT_EQ(tallix_get_intf_counters_parse(reply.data(), &intf), 0u);
  EXPECT_EQ(list_bytes(vlan), list_bytes(intf));
  tallix_lib_free(vlan);
  // The two lists are separate allocations and are freed one by one.
  tallix_lib_free(intf);
}

// Failures of the exchange and what the caller gets.
struct FailureCase {
  const char* name;
  std::function<void(TestService&)> arrange;
  // Transport failures come back as the plain errno value, the others as a TALLIX_E_ code.
  uint32_t result;
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class VlanFailureTest : public VlanClientTest, public ::testing::WithParamInterface<FailureCase> {};

// The output pointer is written only on success, so a caller must check the return code before
// using or freeing the list.
TEST_P(VlanFailureTest, FailuresLeaveTheCallersListUntouched) {
  const FailureCase& c = GetParam();
  c.arrange(service);
  const uint32_t ids[] = {10, 11};
  // A marker value that is compared but not dereferenced; any write by the client would replace
  // it.
  CounterList* list = reinterpret_cast<CounterList*>(0x1);
  EXPECT_EQ(tallix_get_vlan_counters(kHandle, ids, 2, &list, 0), c.result);
  EXPECT_EQ(list, reinterpret_cast<CounterList*>(0x1));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// The last two cases are replies that arrive but cannot make a list. One has no records at all;
// the other announces two records, 53 + 2 * 548 = 1149 bytes, and carries only one.
INSTANTIATE_TEST_SUITE_P(
    Exchange, VlanFailureTest,
    ::testing::Values(
        FailureCase{"SendFails", [](TestService&) { p::xport_fail_sends(1, EIO); }, EIO},
        // A failed send that leaves errno 0 still reads as a failure.
        FailureCase{"SendFailsWithoutErrno", [](TestService&) { p::xport_fail_sends(1, 0); },
                    TALLIX_E_FAILED},
        FailureCase{"ReceiveFails", [](TestService&) { p::xport_fail_recvs({EAGAIN}); }, EAGAIN},
        FailureCase{"NoRecords", [](TestService& s) { s.reply(CounterReply().bytes()); }, TALLIX_E_INVALID},
        FailureCase{"ReplyShorterThanItsCount",
                    [](TestService& s) { s.reply(CounterReply().count(2).add(vlan_record(10)).bytes()); },
                    TALLIX_E_INVALID}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

// The overall result of the reply is not turned into a return code once records are there. A
// caller who needs to know about failures has to look at the result in each record.
TEST_F(VlanClientTest, ReplyWithRecordsAndAnErrorResultIsASuccess) {
  service.reply(
      CounterReply().result(0x418D0099u).add(vlan_record(10)).add(vlan_record(11).result(1)).bytes());
  const uint32_t ids[] = {10, 11};
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_vlan_counters(kHandle, ids, 2, &list, 0), 0u);
  const Bytes b = list_bytes(list);
  // Skips the count word and the first record; the result sits 32 bytes into the second one, at
  // byte 584 of the list.
  EXPECT_EQ(be32(b, 4 + 548 + 32), 1u);  // the per-record result tells which id failed
  tallix_lib_free(list);
}

}  // namespace
