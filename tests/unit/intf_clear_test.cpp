// Clearing the counters of listed interfaces and of all interfaces: the
// requests, the service's result, and the receive failures.
#include <gtest/gtest.h>

#include <cerrno>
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

class IntfClearTest : public ::testing::Test {
 protected:
  // Slot 1 has ports 1 to 8 only, so a range that runs past port 8 is cut there.
  IntfClearTest() : chassis_(ethernet_ports(1, 1, 8)) {}
  ChassisScope chassis_;
  TestService service;
};

// Which entry point, and the flag it must put in header byte 8.
struct FlagCase {
  const char* name;
  // One common signature lets the plain call, the calls with a flag and the whole chain of single
  // steps run through the same test body.
  std::function<uint32_t(const IfIndexRangeList*)> clear;
  uint8_t flag;
};
void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class IntfClearFlagTest : public IntfClearTest, public ::testing::WithParamInterface<FlagCase> {};

TEST_P(IntfClearFlagTest, OneInterfaceSendsFortyFiveBytes) {
  const FlagCase& c = GetParam();
  service.reply(clear_reply(0));
  EXPECT_EQ(c.clear(Ranges::one(eth(1, 5)).get()), 0u);
  ASSERT_EQ(service.request_count(), 1u);
  EXPECT_EQ(service.last().opcode, 0x7807u);
  // Compared as hex text so that a mismatch shows readable bytes.
  EXPECT_EQ(hex(service.last().payload), hex(intf_counter_request(3, c.flag, {eth(1, 5)})));
  EXPECT_EQ(recv_waits(), std::vector<uint32_t>{50});
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    EntryPoints, IntfClearFlagTest,
    ::testing::Values(
        FlagCase{"Clear", [](const IfIndexRangeList* r) { return tallix_clear_intf_counters(3, r); }, 0},
        FlagCase{"V2FlagOne",
                 [](const IfIndexRangeList* r) { return tallix_clear_intf_counters_v2(3, r, 1); }, 1},
        FlagCase{"V2FlagSeven",
                 [](const IfIndexRangeList* r) { return tallix_clear_intf_counters_v2(3, r, 7); }, 7},
        FlagCase{"Steps",
                 [](const IfIndexRangeList* r) {
                   XportMessage sent;
                   uint32_t rc = tallix_clear_intf_counters_req(3, r, &sent);
                   if (rc != 0) return rc;
                   void* copy = nullptr;
                   rc = tallix_clear_intf_counters_rsp(3, &copy, &sent);
                   if (rc != 0) return rc;
                   uint32_t result = 0xDEAD;
                   rc = tallix_clear_intf_counters_parse(static_cast<const uint8_t*>(copy), &result);
                   tallix_lib_free(copy);
                   return rc != 0 ? rc : result;
                 },
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IntfClearTest, RangesExpandIntoOneEntryPerPort) {
  service.reply(clear_reply(0));
  EXPECT_EQ(tallix_clear_intf_counters(3, Ranges({{eth(1, 7), eth(1, 30)}, {eth(1, 2), eth(1, 3)}}).get()),
            0u);
  EXPECT_EQ(hex(service.last().payload),
            hex(intf_counter_request(3, 0, {eth(1, 7), eth(1, 8), eth(1, 2), eth(1, 3)})));
}

// What the convenience functions return for the service's answer and for a
// failed exchange; the reply copy is freed on every path (ASan).
struct ResultCase {
  const char* name;
  // Queues the reply or plants the failure, and must run before the clear because the whole
  // exchange happens inside that call.
  std::function<void(TestService&)> arrange;
  uint32_t result;
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class IntfClearResultTest : public IntfClearTest,
                            public ::testing::WithParamInterface<std::tuple<ResultCase, bool>> {};

TEST_P(IntfClearResultTest, ResultOfTheClear) {
  const auto& [c, all] = GetParam();
  c.arrange(service);
  const uint32_t rc =
      all ? tallix_clear_all_intf_counters(3) : tallix_clear_intf_counters(3, Ranges::one(eth(1, 1)).get());
  EXPECT_EQ(rc, c.result);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// A code from the service is returned unchanged, while every receive failure becomes
// TALLIX_E_FAILED whatever its cause. The short reply has 600 bytes, one less than the 601 that
// the receiver needs.
const ResultCase kResults[] = {
    {"ServiceSucceeds", [](TestService& s) { s.reply(clear_reply(0)); }, 0},
    {"ServiceResultPassesThrough", [](TestService& s) { s.reply(clear_reply(7)); }, 7},
    {"ServiceCodePassesThrough", [](TestService& s) { s.reply(clear_reply(0x418D0042u)); }, 0x418D0042u},
    // A failed clear send returns what the send returned (-1 here), not errno.
    {"SendFails", [](TestService&) { p::xport_fail_sends(1, EAGAIN); }, 0xFFFFFFFFu},
    // One receive attempt, whatever the errno.
    {"ReceiveInterrupted", [](TestService&) { p::xport_fail_recvs({EINTR}); }, TALLIX_E_FAILED},
    {"NoReplyComes", [](TestService& s) { s.reply(std::nullopt); }, TALLIX_E_FAILED},
    {"ReplyTooShort", [](TestService& s) { s.reply(Bytes(600, 0)); }, TALLIX_E_FAILED},
};

// Seven outcomes, each for the listed clear and for the clear of all interfaces, give 14 tests.
// The suffix keeps their names unique, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Outcomes, IntfClearResultTest,
                         ::testing::Combine(::testing::ValuesIn(kResults), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_All" : "_Listed");
                         });

TEST_F(IntfClearTest, InterruptedClearReceiveIsNotRetriedAndCountsNothing) {
  const uint32_t intr = g_tallix_recv_intr, abort = g_tallix_recv_abort, other = g_tallix_other_recv_err;
  p::xport_fail_recvs({EINTR});
  // A good reply is waiting, so a second attempt would succeed and return 0. TALLIX_E_FAILED
  // together with a single logged attempt therefore rules out a retry.
  service.reply(clear_reply(0));
  EXPECT_EQ(tallix_clear_intf_counters(3, Ranges::one(eth(1, 1)).get()), TALLIX_E_FAILED);
  EXPECT_EQ(p::xport_recv_log().size(), 1u);
  EXPECT_EQ(g_tallix_recv_intr, intr);
  EXPECT_EQ(g_tallix_recv_abort, abort);
  EXPECT_EQ(g_tallix_other_recv_err, other);
}

TEST_F(IntfClearTest, ClearAllIsAlwaysTheSameFortyFiveBytesAndAsksNoInterface) {
  const Bytes want = {0, 0, 0, 3, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(want.size(), 45u);
  service.reply(clear_reply(0));
  service.reply(clear_reply(0));
  service.reply(clear_reply(0));
  EXPECT_EQ(tallix_clear_intf_counters_v2(3, Ranges::one(eth(1, 1)).get(), 1), 0u);  // a listed clear first
  EXPECT_EQ(tallix_clear_all_intf_counters(3), 0u);
  EXPECT_EQ(tallix_clear_all_intf_counters(3), 0u);
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 3u);
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_EQ(reqs[i].opcode, 0x7808u);
    EXPECT_EQ(hex(reqs[i].payload), hex(want));
  }
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 2u);  // both from the listed clear
  EXPECT_EQ(recv_waits(), (std::vector<uint32_t>{50, 50, 50}));
}

TEST_F(IntfClearTest, ParseReadsTheResultAtBytesFourToSeven) {
  // The four bytes all differ, so a wrong byte order or offset would change the result.
  Bytes reply = clear_reply(0x01020304u);
  reply[0] = reply[8] = 0xFF;  // neighbours are not read
  uint32_t result = 0;
  EXPECT_EQ(tallix_clear_intf_counters_parse(reply.data(), &result), 0u);
  EXPECT_EQ(result, 0x01020304u);
  // Reset so that the second parser has to write the value itself and cannot pass on what the
  // first one left.
  result = 0;
  EXPECT_EQ(tallix_clear_all_intf_counters_parse(reply.data(), &result), 0u);
  EXPECT_EQ(result, 0x01020304u);
}

}  // namespace
