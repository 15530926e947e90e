// The request/reply exchange: the counter receiver's retry and counters,
// the fixed-size receivers, and the bounds on every reply they copy.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "messages.h"
#include "service.h"
#include "tallix/records.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

// Exercises the receivers that wait for a reply, copy it into memory for the caller and drop the
// message. The fixture's service holds the prepared reply, send() puts a request on the transport
// and fills in the message, and the receiver is then called with that same message. Receive errors
// are injected beforehand, and the global error counters are read before and after, because their
// differences are what counts. On failure the caller's pointer must keep its old value.
struct Counters {
  uint32_t intr, abort, other;
  static Counters now() { return {g_tallix_recv_intr, g_tallix_recv_abort, g_tallix_other_recv_err}; }
};

class ExchangeTest : public ::testing::Test {
 protected:
  // Sends a dummy request so that a reply is waiting under its token.
  void send(XportMessage* sent) {
    uint8_t dummy[13] = {};
    XportAddress to{0xFE000000u, 399u};
    // An assertion in a helper leaves the helper alone, not the calling test, which would go on
    // with a message that was never sent.
    ASSERT_EQ(xport_send(1, &to, TALLIX_OPC_GET_INTF_COUNTERS, dummy, sizeof dummy, sent, 0, 0), 0);
  }
  TestService service;
};

TEST_F(ExchangeTest, CounterReplyIsCopiedExactlyAndTheSentMessageDropped) {
  Bytes reply = CounterReply().add(Record().distinct(1)).add(Record().distinct(2)).bytes();
  reply.push_back(0xAB);  // a byte beyond the records is not copied
  service.reply(reply);
  XportMessage sent;
  send(&sent);
  void* copy = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_rsp(1, &copy, &sent), 0u);
  ASSERT_NE(copy, nullptr);
  // The header is 53 bytes and a record 548, so two records make 1149 bytes, one less than the
  // reply with its extra byte.
  EXPECT_EQ(std::memcmp(copy, reply.data(), 53 + 2 * 548), 0);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
  auto log = p::xport_recv_log();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].options.word[0], 1u);
  EXPECT_EQ(log[0].options.word[1], 0u);
  EXPECT_EQ(log[0].options.word[2], 50u);
  for (int w = 4; w < 10; ++w) EXPECT_EQ(log[0].options.word[w], 0u);
  // The copy belongs to the caller and goes back through the library's own free function.
  tallix_lib_free(copy);
}

// errno values of successive receive attempts, and what the receiver makes
// of them.
struct RetryCase {
  const char* name;
  std::vector<int> errs;
  uint32_t result;
  Counters delta;
  unsigned attempts;
};
void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class RetryTest : public ExchangeTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(RetryTest, InterruptedReceivesAreRetriedUpToFourAttempts) {
  const RetryCase& c = GetParam();
  service.reply(CounterReply().add(Record()).bytes());
  p::xport_fail_recvs(c.errs);
  XportMessage sent;
  send(&sent);
  // Read after sending and right before the receiver, so the differences cover the receiver alone.
  Counters before = Counters::now();
  void* copy = reinterpret_cast<void*>(0x1);  // must stay untouched on failure
  uint32_t rc = tallix_get_intf_counters_rsp(1, &copy, &sent);
  Counters after = Counters::now();
  EXPECT_EQ(rc, c.result);
  EXPECT_EQ(after.intr - before.intr, c.delta.intr);
  EXPECT_EQ(after.abort - before.abort, c.delta.abort);
  EXPECT_EQ(after.other - before.other, c.delta.other);
  EXPECT_EQ(p::xport_recv_log().size(), c.attempts);
  // A free is due only on success; after a failure the pointer still holds the marker 0x1, which
  // is no allocation.
  if (rc == 0) {
    tallix_lib_free(copy);
  } else {
    EXPECT_EQ(copy, reinterpret_cast<void*>(0x1));
  }
}

// With four interrupts, all four raise the interrupt counter, the fourth also raises the abort
// counter, and no fifth attempt follows. Any other error ends the loop at once and goes to the
// third counter, even after an interrupt: EINTR then EAGAIN gives {1, 0, 1} in two attempts.
INSTANTIATE_TEST_SUITE_P(
    Patterns, RetryTest,
    ::testing::Values(RetryCase{"ThreeInterruptsThenSuccess", {EINTR, EINTR, EINTR}, 0, {3, 0, 0}, 4},
                      RetryCase{"FourInterruptsGiveUp", {EINTR, EINTR, EINTR, EINTR}, EINTR, {4, 1, 0}, 4},
                      RetryCase{"InterruptThenOtherError", {EINTR, EAGAIN}, EAGAIN, {1, 0, 1}, 2},
                      RetryCase{"OtherErrorEndsAtOnce", {EIO}, EIO, {0, 0, 1}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, WithheldReplyEndsInTimeoutNotAHang) {
  service.reply(std::nullopt);
  XportMessage sent;
  send(&sent);
  void* copy = nullptr;
  Counters before = Counters::now();
  EXPECT_EQ(tallix_get_intf_counters_rsp(1, &copy, &sent), static_cast<uint32_t>(ETIMEDOUT));
  // A timeout counts as another receive error, not as an interrupt, and is therefore not retried.
  EXPECT_EQ(g_tallix_other_recv_err - before.other, 1u);
  EXPECT_EQ(copy, nullptr);
}

// Replies that the counter receiver refuses: nothing handed out, reply dropped.
struct BadReply {
  const char* name;
  Bytes bytes;
};
void PrintTo(const BadReply& c, std::ostream* os) { *os << c.name; }

// Sets the header's count independently of the records added, so with_count(3, 2) claims three
// records and holds two.
Bytes with_count(uint32_t count, size_t records) {
  CounterReply r;
  r.count(count);
  for (size_t i = 0; i < records; ++i) r.add(Record());
  return r.bytes();
}

class BadCounterReplyTest : public ExchangeTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(BadCounterReplyTest, IsInvalidAndNothingIsHandedOut) {
  service.reply(GetParam().bytes);
  XportMessage sent;
  send(&sent);
  void* copy = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(tallix_get_intf_counters_rsp(1, &copy, &sent), TALLIX_E_INVALID);
  EXPECT_EQ(copy, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// A full one-record reply is 53 + 548 = 601 bytes; the cut one has 600, and 52 bytes do not even
// fill the header. In 32 bits, 0x7FFFFFFF and 0xFFFFFFFF times 548 both come to -548, so header
// and records would add up to -495, and a signed comparison would find 601 bytes plenty.
INSTANTIATE_TEST_SUITE_P(
    Replies, BadCounterReplyTest,
    ::testing::Values(BadReply{"CountZero", with_count(0, 0)},
                      BadReply{"CountZeroWithNonZeroResult", CounterReply().result(7).bytes()},
                      BadReply{"Empty", Bytes{}}, BadReply{"ShorterThanHeader", Bytes(52, 0)},
                      BadReply{"FewerRecordsThanCount", with_count(3, 2)},
                      BadReply{"LastRecordCut",
                               [] {
                                 Bytes b = with_count(1, 1);
                                 b.pop_back();
                                 return b;
                               }()},
                      BadReply{"CountWouldWrap32Bits", with_count(0x7FFFFFFF, 1)},
                      BadReply{"CountAllOnes", with_count(0xFFFFFFFF, 1)}),
    [](const auto& info) { return std::string(info.param.name); });

// A non-zero result in the reply is no reason to refuse it as long as records are there; the
// receiver returns 0 and the caller finds 0x1234 in the copy. With a count of zero, the same kind
// of reply is refused.
TEST_F(ExchangeTest, NonZeroResultWithRecordsIsStillHandedOn) {
  service.reply(CounterReply().result(0x1234).add(Record()).add(Record()).bytes());
  XportMessage sent;
  send(&sent);
  void* copy = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_rsp(1, &copy, &sent), 0u);
  tallix_lib_free(copy);
}

// The fixed-size receivers: one attempt, TALLIX_E_FAILED for every failure.
struct FixedCase {
  const char* name;
  uint32_t (*rsp)(uint32_t, void**, XportMessage*);
  size_t size;
};
void PrintTo(const FixedCase& c, std::ostream* os) { *os << c.name; }

class FixedReceiverTest : public ExchangeTest, public ::testing::WithParamInterface<FixedCase> {};

TEST_P(FixedReceiverTest, CopiesExactlyItsSize) {
  // Ten bytes too many, with a running pattern, so that a copy from the wrong offset would differ.
  Bytes reply(GetParam().size + 10);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i);
  service.reply(reply);
  XportMessage sent;
  send(&sent);
  void* copy = nullptr;
  ASSERT_EQ(GetParam().rsp(1, &copy, &sent), 0u);
  EXPECT_EQ(std::memcmp(copy, reply.data(), GetParam().size), 0);
  EXPECT_EQ(p::xport_recv_log().at(0).options.word[2], 50u);
  tallix_lib_free(copy);
}

TEST_P(FixedReceiverTest, InterruptedReceiveFailsAtOnceWithoutCounting) {
  service.reply(Bytes(GetParam().size));
  // A single interrupt, which the counter receiver would survive by trying again; here it must end
  // the call after one attempt.
  p::xport_fail_recvs({EINTR});
  XportMessage sent;
  send(&sent);
  Counters before = Counters::now();
  void* copy = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(GetParam().rsp(1, &copy, &sent), TALLIX_E_FAILED);
  Counters after = Counters::now();
  EXPECT_EQ(after.intr, before.intr);
  EXPECT_EQ(after.abort, before.abort);
  EXPECT_EQ(after.other, before.other);
  EXPECT_EQ(p::xport_recv_log().size(), 1u);
  EXPECT_EQ(copy, reinterpret_cast<void*>(0x1));
}

TEST_P(FixedReceiverTest, ShortReplyFailsAndIsDropped) {
  // One byte below the required size, the closest reply that must still be refused.
  service.reply(Bytes(GetParam().size - 1));
  XportMessage sent;
  send(&sent);
  void* copy = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(GetParam().rsp(1, &copy, &sent), TALLIX_E_FAILED);
  EXPECT_EQ(copy, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Receivers, FixedReceiverTest,
                         // The lengths the contracts name: a clear's header and one record.
                         ::testing::Values(FixedCase{"Clear", tallix_clear_intf_counters_rsp,
                                                     TALLIX_REPLY_HEADER_LEN + TALLIX_RECORD_LEN},
                                           FixedCase{"ClearAll", tallix_clear_all_intf_counters_rsp,
                                                     TALLIX_REPLY_HEADER_LEN + TALLIX_RECORD_LEN},
                                           FixedCase{"SetRate", tallix_set_port_rate_rsp, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ExchangeTest, VlanReceiverIsTheCounterReceiver) {
  service.reply(with_count(0, 0));
  XportMessage sent;
  send(&sent);
  void* copy = nullptr;
  // A zero count tells the receivers apart: the counter receiver answers TALLIX_E_INVALID, where
  // the fixed-size ones report failures as TALLIX_E_FAILED.
  EXPECT_EQ(tallix_get_vlan_counters_rsp(1, &copy, &sent), TALLIX_E_INVALID);
  EXPECT_EQ(p::xport_recv_log().at(0).options.word[2], 50u);
}

}  // namespace
