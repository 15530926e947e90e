// The stand-in transport: registry, tokens, waits and the fault plan.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "messages.h"
#include "service.h"
#include "tallix/xport.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;
using namespace std::chrono_literals;

namespace {

class XportStandinTest : public ::testing::Test {
 protected:
  int exchange(const Bytes& request, Bytes* reply, uint32_t wait = 50) {
    XportMessage sent;
    if (xport_send(1, &addr, 0x7805, request.data(), static_cast<uint32_t>(request.size()), &sent, 0, 0) != 0)
      return errno;
    XportRecvOptions opts{};
    opts.word[0] = 1;
    opts.word[2] = wait;
    opts.word[3] = xport_reply_token_get(&sent);
    xport_drop(1, &sent);
    XportMessage msg;
    if (xport_recv(1, &msg, &opts) != 0) return errno;
    auto* data = static_cast<uint8_t*>(xport_payload_get(&msg));
    reply->assign(data, data + xport_payload_len(&msg));
    xport_drop(1, &msg);
    return 0;
  }
  XportAddress addr{0xFE000000u, 399u};
  TestService service;
};

TEST_F(XportStandinTest, RepliesAreMatchedByToken) {
  XportMessage a, b;
  uint8_t x = 1;
  service.reply(Bytes{0xA});
  service.reply(Bytes{0xB});
  ASSERT_EQ(xport_send(1, &addr, 1, &x, 1, &a, 0, 0), 0);
  ASSERT_EQ(xport_send(1, &addr, 1, &x, 1, &b, 0, 0), 0);
  uint32_t ta = xport_reply_token_get(&a), tb = xport_reply_token_get(&b);
  EXPECT_NE(ta, tb);
  xport_drop(1, &a);
  xport_drop(1, &b);
  XportRecvOptions opts{};
  opts.word[2] = 50;
  opts.word[3] = tb;  // the second reply first
  XportMessage msg;
  ASSERT_EQ(xport_recv(1, &msg, &opts), 0);
  EXPECT_EQ(*static_cast<uint8_t*>(xport_payload_get(&msg)), 0xB);
  xport_drop(1, &msg);
  opts.word[3] = ta;
  ASSERT_EQ(xport_recv(1, &msg, &opts), 0);
  EXPECT_EQ(*static_cast<uint8_t*>(xport_payload_get(&msg)), 0xA);
  EXPECT_EQ(xport_payload_len(&msg), 1u);
  xport_drop(1, &msg);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// A dropped reply's buffer is what the service fills next: a later, shorter
// reply lies in it with its own length and bytes only.
TEST_F(XportStandinTest, ADroppedReplysBufferCarriesTheNextReply) {
  uint8_t x = 1;
  auto received = [&](const Bytes& answer, Bytes* got) -> const void* {
    service.reply(answer);
    XportMessage sent, msg;
    EXPECT_EQ(xport_send(1, &addr, 1, &x, 1, &sent, 0, 0), 0);
    XportRecvOptions opts{};
    opts.word[2] = 50;
    opts.word[3] = xport_reply_token_get(&sent);
    xport_drop(1, &sent);
    EXPECT_EQ(xport_recv(1, &msg, &opts), 0);
    const auto* data = static_cast<const uint8_t*>(xport_payload_get(&msg));
    got->assign(data, data + xport_payload_len(&msg));
    xport_drop(1, &msg);
    return data;
  };
  Bytes got;
  const void* first = received(Bytes(4096, 0x11), &got);
  void* other = std::malloc(4096);  // would take the freed buffer's place
  const void* second = received(Bytes{0x22, 0x33}, &got);
  EXPECT_EQ(second, first);
  EXPECT_NE(other, first);
  std::free(other);
  EXPECT_EQ(got, (Bytes{0x22, 0x33}));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(XportStandinTest, NoServiceAtTheAddressRefusesTheSend) {
  XportAddress nobody{1, 2};
  XportMessage sent;
  uint8_t x = 0;
  errno = 0;
  EXPECT_NE(xport_send(1, &nobody, 1, &x, 1, &sent, 0, 0), 0);
  EXPECT_EQ(errno, ECONNREFUSED);
}

TEST_F(XportStandinTest, WaitValueBoundsTheReceiveInWaitUnits) {
  p::xport_set_wait_unit(1ms);
  service.reply(std::nullopt);
  Bytes reply;
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(exchange(Bytes{1}, &reply, 30), ETIMEDOUT);
  auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 30ms);
  EXPECT_LT(took, 5s);
}

TEST_F(XportStandinTest, FaultPlanFailsSendsAndReceivesInOrder) {
  service.set_responder([](const Request&) { return Bytes{7}; });
  p::xport_fail_sends(2, EAGAIN);
  Bytes reply;
  EXPECT_EQ(exchange(Bytes{1}, &reply), EAGAIN);
  EXPECT_EQ(exchange(Bytes{1}, &reply), EAGAIN);
  EXPECT_EQ(exchange(Bytes{1}, &reply), 0);
  p::xport_fail_recvs({EINTR, EIO});
  EXPECT_EQ(exchange(Bytes{1}, &reply), EINTR);
  EXPECT_EQ(exchange(Bytes{1}, &reply), EIO);
  EXPECT_EQ(exchange(Bytes{1}, &reply), 0);
  EXPECT_EQ(reply, Bytes{7});
}

TEST_F(XportStandinTest, FaultPlanWithholdsDelaysAndTruncatesReplies) {
  p::xport_set_wait_unit(1ms);
  service.set_responder([](const Request&) { return Bytes{1, 2, 3, 4}; });
  Bytes reply;
  p::xport_withhold_replies(1);
  EXPECT_EQ(exchange(Bytes{1}, &reply, 5), ETIMEDOUT);
  p::xport_delay_replies(1, 50ms);
  EXPECT_EQ(exchange(Bytes{1}, &reply, 10), ETIMEDOUT);  // later than the wait
  p::xport_delay_replies(1, 2ms);
  EXPECT_EQ(exchange(Bytes{1}, &reply, 100), 0);
  p::xport_truncate_replies(1, 2);
  EXPECT_EQ(exchange(Bytes{1}, &reply), 0);
  EXPECT_EQ(reply, (Bytes{1, 2}));
  EXPECT_EQ(exchange(Bytes{1}, &reply), 0);
  EXPECT_EQ(reply, (Bytes{1, 2, 3, 4}));
}

TEST_F(XportStandinTest, ReceiveOfAMessageThatIsNotAReplyGivesNoPayload) {
  XportMessage junk;
  std::memset(&junk, 0x5A, sizeof junk);
  EXPECT_EQ(xport_payload_get(&junk), nullptr);
  EXPECT_EQ(xport_payload_len(&junk), 0u);
  EXPECT_NE(xport_drop(1, &junk), 0);
}

}  // namespace

// A reply received in many parts grows its buffer by doubling, not once per
// part, and keeps every byte; a buffer handed out and taken back keeps its
// capacity for the next reply.
TEST(ReplyBufferTest, GrowsByDoublingAndIsTakenBackWithItsCapacity) {
  p::ReplyBuffer b;
  size_t moves = 0;
  const uint8_t* last = nullptr;
  for (size_t part = 0; part < 1000; ++part) {
    uint8_t* at = b.extend(100);
    ASSERT_NE(at, nullptr);
    std::memset(at, static_cast<int>(part & 0xFF), 100);
    if (b.data() != last) ++moves;
    last = b.data();
    ASSERT_GE(b.capacity(), b.size());
  }
  EXPECT_EQ(b.size(), 100000u);
  EXPECT_LE(moves, 12u);  // about log2(1000) growths
  for (size_t part = 0; part < 1000; part += 97) EXPECT_EQ(b.data()[part * 100 + 99], part & 0xFF) << part;

  size_t capacity = 0;
  uint8_t* raw = b.release(&capacity);
  EXPECT_GE(capacity, 100000u);
  EXPECT_EQ(b.data(), nullptr);
  EXPECT_EQ(b.capacity(), 0u);
  p::ReplyBuffer again;
  again.adopt(raw, capacity);
  EXPECT_EQ(again.size(), 0u);
  ASSERT_NE(again.extend(50000), nullptr);
  EXPECT_EQ(again.data(), raw);  // within its capacity: filled where it lies
  again.truncate(10);
  EXPECT_EQ(again.size(), 10u);
}
