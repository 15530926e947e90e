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

namespace {

// Counts how often it was ended; a lease must end exactly once.
struct CountingLease final : p::ReplyLease {
  int ended = 0;
  void end() noexcept override { ++ended; }
};

constexpr uint8_t bytes[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

}  // namespace

// Lent storage is written where it lies until a reply outgrows it; then the
// bytes written so far move to a buffer of the reply's own, and the storage
// is never freed or written again.
TEST(ReplyBufferTest, WritesOverLentStorageUntilItOutgrowsIt) {
  uint8_t storage[64];
  std::memset(storage, 0xAA, sizeof storage);
  {
    p::ReplyBuffer b = p::ReplyBuffer::over(storage, sizeof storage);
    ASSERT_EQ(b.resize_for_overwrite(40), storage);
    std::memset(storage, 1, 40);
    EXPECT_TRUE(b.written_over(storage));
    b.truncate(8);
    ASSERT_EQ(b.extend(24), storage + 8);  // within the room: still in place
    EXPECT_TRUE(b.written_over(storage));
    uint8_t* grown = b.extend(64);  // 96 bytes: past the room
    ASSERT_NE(grown, nullptr);
    EXPECT_FALSE(b.written_over(storage));
    EXPECT_TRUE(b.owned());
    EXPECT_EQ(b.size(), 96u);
    for (size_t i = 0; i < 32; ++i) ASSERT_EQ(b.data()[i], 1) << i;  // kept what was written
    std::memset(grown, 2, 64);
  }
  for (size_t i = 40; i < sizeof storage; ++i) EXPECT_EQ(storage[i], 0xAA) << i;  // nothing written past 40
  // a reply sized past the room at once never touches the storage
  std::memset(storage, 0xAA, sizeof storage);
  p::ReplyBuffer big = p::ReplyBuffer::over(storage, sizeof storage);
  uint8_t* at = big.resize(100);
  ASSERT_NE(at, nullptr);
  EXPECT_NE(at, storage);
  for (uint8_t v : storage) EXPECT_EQ(v, 0xAA);
}

// A lent payload's lease ends exactly once, whichever way the buffer lets
// go of it: destroyed, assigned over, asked for room of its own, or released
// into a message, whose drop then ends it.
TEST(ReplyBufferTest, ALentPayloadEndsItsLeaseExactlyOnce) {
  const struct {
    const char* what;
    void (*let_go)(p::ReplyBuffer& b, CountingLease& lease);
  } cases[] = {
      {"destroyed", [](p::ReplyBuffer&, CountingLease&) {}},
      {"assigned over", [](p::ReplyBuffer& b, CountingLease&) { b = p::ReplyBuffer(); }},
      {"moved on and destroyed",
       [](p::ReplyBuffer& b, CountingLease&) { p::ReplyBuffer other(std::move(b)); }},
      {"copied from itself into its own buffer",
       [](p::ReplyBuffer& b, CountingLease& lease) {
         ASSERT_TRUE(b.assign(b.data(), 16));
         EXPECT_EQ(lease.ended, 1);
         EXPECT_TRUE(b.owned());
         EXPECT_EQ(b.data()[15], 16);
       }},
      {"asked for room", [](p::ReplyBuffer& b, CountingLease&) { ASSERT_NE(b.resize(4), nullptr); }},
      {"released, and the caller ends it",
       [](p::ReplyBuffer& b, CountingLease& lease) {
         size_t capacity = 99;
         p::ReplyLease* taken = nullptr;
         EXPECT_EQ(b.release(&capacity, &taken), bytes);
         EXPECT_EQ(capacity, 0u);  // nothing for a backend to keep or free
         EXPECT_EQ(taken, &lease);
         EXPECT_EQ(lease.ended, 0);
         taken->end();
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CountingLease lease;
    {
      p::ReplyBuffer b = p::ReplyBuffer::lent(bytes, sizeof bytes, &lease);
      EXPECT_FALSE(b.owned());
      EXPECT_EQ(b.size(), 16u);
      b.truncate(10);  // a shorter view of the same bytes
      EXPECT_EQ(b.data(), bytes);
      EXPECT_EQ(lease.ended, 0);
      c.let_go(b, lease);
    }
    EXPECT_EQ(lease.ended, 1);
  }
}
