// CounterList: built from a counter reply, read by the MPLS accessors.
#include <gtest/gtest.h>

#include <cstring>

#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "wire/messages.h"

using namespace tallix::test;

namespace {

// Copies out a list as raw bytes: a 4-byte big-endian count, then 548 bytes for each record. The
// count is trusted, so this is only for lists the parser has accepted. Widening it to size_t keeps
// the product from wrapping at 32 bits.
Bytes list_bytes(const CounterList* list) {
  const auto* p = reinterpret_cast<const uint8_t*>(list);
  uint32_t count = tallix::wire::load_u32(p);
  return Bytes(p, p + 4 + 548 * size_t{count});
}

TEST(CounterListTest, ParseCopiesRecordsUnchangedAfterABigEndianCount) {
  Record r0 = Record().key(2, 0x1A010001).distinct(1);
  Record r1 = Record().key(2, 0x1A010002).distinct(2);
  // The nonzero result 9 does not make the parse fail; this call looks at the records and leaves
  // the result to its caller.
  Bytes reply = CounterReply().result(9).add(r0).add(r1).bytes();
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_parse(reply.data(), &list), 0u);
  Bytes b = list_bytes(list);
  ASSERT_EQ(b.size(), 4u + 2 * 548);
  EXPECT_EQ((Bytes{b.begin(), b.begin() + 4}), (Bytes{0, 0, 0, 2}));
  EXPECT_TRUE(std::equal(r0.bytes().begin(), r0.bytes().end(), b.begin() + 4));
  // The second record starts at 4 + 548 = 552.
  EXPECT_TRUE(std::equal(r1.bytes().begin(), r1.bytes().end(), b.begin() + 552));
  // The parser allocates the list, and the caller has to release it with tallix_lib_free.
  tallix_lib_free(list);
}

TEST(CounterListTest, MplsAccessorsReadBigEndianAtTheirOffsets) {
  Record r0;
  // Slots 28 to 31 hold MPLS bytes in, packets in, bytes out and packets out. The first value has
  // eight different bytes, so a wrong byte order or a shifted offset cannot give the same number.
  r0.counter(28, 0x0102030405060708ull).counter(29, 258).counter(30, 3).counter(31, ~0ull);
  Record r1;
  r1.counter(28, 11).counter(29, 12).counter(30, 13).counter(31, 14);
  Bytes reply = CounterReply().add(r0).add(r1).bytes();
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_parse(reply.data(), &list), 0u);
  Bytes b = list_bytes(list);
  // 00 00 00 00 00 00 01 02 at list bytes 272-279 is 258
  EXPECT_EQ((Bytes{b.begin() + 272, b.begin() + 280}), (Bytes{0, 0, 0, 0, 0, 0, 1, 2}));
  EXPECT_EQ(tallix_get_mpls_bytes_in_counters(list, 0), 0x0102030405060708ull);
  EXPECT_EQ(tallix_get_mpls_pkts_in_counters(list, 0), 258u);
  EXPECT_EQ(tallix_get_mpls_bytes_out_counters(list, 0), 3u);
  EXPECT_EQ(tallix_get_mpls_pkts_out_counters(list, 0), ~0ull);
  // The second record has different values, so an accessor that ignored its index would fail here.
  EXPECT_EQ(tallix_get_mpls_bytes_in_counters(list, 1), 11u);
  EXPECT_EQ(tallix_get_mpls_pkts_in_counters(list, 1), 12u);
  EXPECT_EQ(tallix_get_mpls_bytes_out_counters(list, 1), 13u);
  EXPECT_EQ(tallix_get_mpls_pkts_out_counters(list, 1), 14u);
  tallix_lib_free(list);
}

class ParseStatsTest : public ::testing::Test {
 protected:
  // Receives `reply` as a message the caller holds.
  void receive(const Bytes& reply, XportMessage* msg) {
    // The reply is queued before the request goes out, so the service has it ready when the
    // one-byte message arrives.
    service.reply(reply);
    XportMessage sent;
    uint8_t dummy = 0;
    ASSERT_EQ(xport_send(1, &addr, 0x7805, &dummy, 1, &sent, 0, 0), 0);
    XportRecvOptions opts{};
    opts.word[0] = 1;
    opts.word[2] = 50;
    // The token ties the receive to the message just sent. It is read before that message is
    // dropped on the next line.
    opts.word[3] = xport_reply_token_get(&sent);
    xport_drop(1, &sent);
    // On success the caller owns `msg` and must drop it.
    ASSERT_EQ(xport_recv(1, msg, &opts), 0);
  }
  XportAddress addr{0xFE000000u, 399u};
  TestService service;
};

TEST_F(ParseStatsTest, CountZeroGivesAnEmptyList) {
  XportMessage msg;
  receive(CounterReply().bytes(), &msg);
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_parse_intf_stats(&msg, &list), 0u);
  // An empty list is still an allocated object holding a zero count, not a null pointer, so it has
  // to be freed as well.
  EXPECT_EQ(list_bytes(list), (Bytes{0, 0, 0, 0}));
  tallix_lib_free(list);
  xport_drop(1, &msg);
}

TEST_F(ParseStatsTest, ReplyShorterThanItsRecordsIsRefused) {
  XportMessage msg;
  Bytes reply = CounterReply().add(Record()).add(Record()).bytes();
  // The count still says 2, but the second record lacks its last byte.
  reply.resize(reply.size() - 1);
  receive(reply, &msg);
  // A pointer that is not null shows that a refused parse sets the output to null itself, so a
  // caller cannot free a stale value.
  CounterList* list = reinterpret_cast<CounterList*>(0x1);
  EXPECT_EQ(tallix_parse_intf_stats(&msg, &list), TALLIX_E_INVALID);
  EXPECT_EQ(list, nullptr);
  xport_drop(1, &msg);
}

TEST_F(ParseStatsTest, HugeCountIsRefusedWithoutAllocating) {
  XportMessage msg;
  // This count would need about 2.35 TB of records while the reply holds one, so the count must be
  // checked against the payload length before it sizes anything.
  receive(CounterReply().count(0xFFFFFFFF).add(Record()).bytes(), &msg);
  CounterList* list = nullptr;
  EXPECT_EQ(tallix_parse_intf_stats(&msg, &list), TALLIX_E_INVALID);
  EXPECT_EQ(list, nullptr);
  xport_drop(1, &msg);
}

}  // namespace
