// The simulated service against requests it must not trust: malformed and
// damaged requests, unknown opcodes, and its own fault switch.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "service_fixture.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// ---- malformed requests ----------------------------------------------------

struct Malformed {
  // Doubles as the test's name through the generator at the end of the list, so it must be unique
  // and hold only letters, digits and underscores.
  const char* what;
  uint32_t opcode;
  Bytes request;
  size_t reply_len;  // 0: a text reply, whose length its header states
  // Where the reply holds its 32-bit big-endian result. This differs by form: 4 in counter
  // replies, 8 for a VLAN clear, 12 for a rate change, 0 in text replies.
  size_t result_off;
  uint32_t result;
};
// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of a byte
// dump of the struct.
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

class MalformedTest : public ServiceTest, public ::testing::WithParamInterface<Malformed> {};

// Each row must get a reply of its opcode's own form with the expected result, leave a line in the
// history, and not stop the next good request from being answered.
TEST_P(MalformedTest, GetsAnErrorReplyAndTheServiceGoesOn) {
  const Malformed& m = GetParam();
  auto reply = ask(*svc, m.opcode, m.request);
  ASSERT_TRUE(reply.has_value());
  if (m.reply_len == 0) {
    // Must come before the subtraction: size() is unsigned, so a reply under 8 bytes would wrap to
    // a huge length.
    ASSERT_GE(reply->size(), 8u);
    EXPECT_EQ(be32(*reply, 4), reply->size() - 8);
  } else {
    ASSERT_EQ(reply->size(), m.reply_len);
  }
  EXPECT_EQ(be32(*reply, m.result_off), m.result);
  // A refused get is the bare 53-byte header, so its count must be 0. The two interface clears are
  // left out because their reply keeps one record even when refused: 53 + 548 = 601 bytes.
  if (m.reply_len >= 53 && m.opcode != TALLIX_OPC_CLEAR_INTF_COUNTERS &&
      m.opcode != TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS) {
    EXPECT_EQ(be32(*reply, wire::reply::kCountOff), 0u);
  }
  EXPECT_NE(history(2).find("refused request"), std::string::npos);
  EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);
}

// A well-formed clear of one interface. The rows spoil it by cutting it, or by sending it whole
// under the clear-all opcode, which wants an all-zero entry.
const Bytes kClear = intf_counter_request(3, 0, {0x1A010001});

// Most rows start from a good request and spoil one thing, so the result can be traced to it. An
// oversized count gives kEMSGSIZE even when the entries are missing too: VlanClearOver200 claims
// 201 ids but carries one, and the limit of 200 must win over the length mismatch.
INSTANTIATE_TEST_SUITE_P(
    Requests, MalformedTest,
    ::testing::Values(
        Malformed{"Empty", TALLIX_OPC_GET_INTF_COUNTERS, {}, 53, 4, kEINVAL},
        Malformed{"HeaderCut", TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 11), 53, 4, kEINVAL},
        Malformed{"EntryCut", TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 44), 53, 4, kEINVAL},
        Malformed{"TrailingBytes", TALLIX_OPC_GET_INTF_COUNTERS,
                  [] {
                    // One surplus byte is enough for a refusal: the length must match the count
                    // exactly, not merely cover it.
                    Bytes b = kGet;
                    b.push_back(0);
                    return b;
                  }(),
                  53, 4, kEINVAL},
        Malformed{"BadMark", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 0, 4), 53, 4, kEINVAL},
        Malformed{"CountHuge", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 9, 0xFFFFFFFF), 53, 4, kEMSGSIZE},
        Malformed{"CountZero", TALLIX_OPC_GET_INTF_COUNTERS, cut(with(kGet, 9, 0), 13), 53, 4, kEINVAL},
        Malformed{"GetNextOfInterfaces", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 4, 2), 53, 4, kENOTSUP},
        Malformed{"GetNextOfTwo", TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(2, 0, {1, 10}), 53, 4,
                  kEINVAL},
        Malformed{"ClearAsGet", TALLIX_OPC_CLEAR_INTF_COUNTERS, kGet, 601, 4, kENOTSUP},
        Malformed{"ClearCut", TALLIX_OPC_CLEAR_INTF_COUNTERS, cut(kClear, 20), 601, 4, kEINVAL},
        Malformed{"ClearAllNotZero", TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS, kClear, 601, 4, kEINVAL},
        Malformed{"RateCut", TALLIX_OPC_SET_PORT_RATE, cut(set_rate_request(1, {0x1A010001}), 19), 16, 12,
                  kEINVAL},
        Malformed{"RateCountHuge", TALLIX_OPC_SET_PORT_RATE,
                  with(set_rate_request(1, {0x1A010001}), 16, 0x80000000), 16, 12, kEMSGSIZE},
        Malformed{"VlanClearNoTrailingEntry", TALLIX_OPC_CLEAR_VLAN_COUNTERS,
                  cut(vlan_clear_request(1, {10}), 44), 16, 8, kEINVAL},
        Malformed{"VlanClearAllWithCount", TALLIX_OPC_CLEAR_VLAN_COUNTERS,
                  with(vlan_clear_request(2, {}), 8, 1), 16, 8, kEINVAL},
        Malformed{"VlanClearBadScope", TALLIX_OPC_CLEAR_VLAN_COUNTERS,
                  with(vlan_clear_request(1, {10}), 0, 3), 16, 8, kEINVAL},
        Malformed{"VlanClearOver200", TALLIX_OPC_CLEAR_VLAN_COUNTERS,
                  with(vlan_clear_request(1, {10}), 8, 201), 16, 8, kEMSGSIZE},
        Malformed{"DumpNameLenPastEnd", wire::diag::kOpcDump,
                  with(dump_request({0, 0, 0}, "zo_fsm_dump_fsm_log"), 16, 1000), 0, 0, kEINVAL},
        Malformed{"DumpArgsHuge", wire::diag::kOpcDump, with(dump_request({}, "x"), 0, 0xFFFFFFF0), 0, 0,
                  kEINVAL},
        Malformed{"HistoryBadSelector", wire::diag::kOpcHistory, history_request(541, 3, 0), 0, 0, kEINVAL},
        Malformed{"HistoryCut", wire::diag::kOpcHistory, cut(history_request(541, 1, 0), 8), 0, 0, kEINVAL}),
    [](const auto& info) { return std::string(info.param.what); });

// Random bytes and damaged good requests, for every opcode: every reply
// keeps its opcode's form and the service keeps answering.
TEST_F(ServiceTest, DamagedRequestsAlwaysGetAWellFormedReply) {
  const std::vector<std::pair<uint32_t, Bytes>> good = {
      {TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(1, 0, {1, 10, 99})},
      {TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(2, 1, {150})},
      {TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 1, {kEth1_1, kPo7})},
      {TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5})},
      {TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS,
       [] {
         Bytes b = intf_counter_request(3, 0, {0});
         // The entry follows a 13-byte header, so bytes 13 to 16 are its big-endian type and byte
         // 16 is the only part not yet zero. Clear-all accepts only an all-zero entry.
         b[16] = 0;
         return b;
       }()},
      {TALLIX_OPC_SET_PORT_RATE, set_rate_request(40, {kEth1_1, kEth2_48})},
      {TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {10, 4000})},
      {wire::diag::kOpcDump, dump_request({2, kEth1_5, 0}, "tallix_debug_eng_print_all")},
      {wire::diag::kOpcDump, dump_request({0, 1, 5, 0xFFFFFFFF}, "dunvel_dump_memstats")},
      {wire::diag::kOpcHistory, history_request(541, 2, 0)},
  };
  // A fixed seed makes every run send the same requests, so a failing round can be repeated.
  uint64_t rng = 12345;
  auto next = [&] {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    // The low bits of such a generator repeat quickly (the lowest two every 4 steps), which would
    // spoil the small remainders taken below. The shift keeps the upper 31 bits.
    return static_cast<uint32_t>(rng >> 33);
  };
  // All rounds share one service, and a damaged request may still be valid and clear counters or
  // change a rate. The checks therefore look at the reply's form, never at its result or counter
  // values.
  for (int round = 0; round < 3000; ++round) {
    const auto& [opcode, base] = good[next() % good.size()];
    Bytes req = base;
    switch (next() % 4) {
      case 0:  // random bytes of a random length
        req.assign(next() % 120, 0);
        for (auto& b : req) b = static_cast<uint8_t>(next());
        break;
      case 1:  // cut or lengthened
        // Lengths run from 0 to 39 past the original; added bytes are zero.
        req.resize(next() % (base.size() + 40));
        break;
      // Takes two of the four draws, so about half the rounds. It makes one to four writes, which
      // may hit the same byte or leave its value unchanged.
      default:  // a few bytes changed
        for (int k = 0, n = 1 + static_cast<int>(next() % 4); k < n && !req.empty(); ++k)
          req[next() % req.size()] = static_cast<uint8_t>(next());
    }
    SCOPED_TRACE("round " + std::to_string(round) + ": " + hex(req));
    auto reply = ask(*svc, opcode, req);
    ASSERT_TRUE(reply.has_value());
    switch (opcode) {
      case TALLIX_OPC_GET_VLAN_COUNTERS:
      case TALLIX_OPC_GET_INTF_COUNTERS:
        ASSERT_GE(reply->size(), 53u);
        // The size must follow from the count the reply itself states: two records make 53 + 2 *
        // 548 = 1149 bytes.
        EXPECT_EQ(reply->size(), 53u + 548u * be32(*reply, 49));
        break;
      case TALLIX_OPC_CLEAR_INTF_COUNTERS:
      case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS: EXPECT_EQ(reply->size(), 601u); break;
      case TALLIX_OPC_SET_PORT_RATE:
      case TALLIX_OPC_CLEAR_VLAN_COUNTERS: EXPECT_EQ(reply->size(), 16u); break;
      default: ASSERT_GE(reply->size(), 8u); EXPECT_EQ(be32(*reply, 4), reply->size() - 8);
    }
  }
  EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);
}

TEST_F(ServiceTest, UnknownOpcodeGetsNoReplyAndIsRecorded) {
  // The request is a good one, so only the opcode can be the reason for the silence.
  EXPECT_FALSE(ask(*svc, 0x7806, kGet).has_value());
  EXPECT_NE(history(2).find("unknown opcode 0x7806"), std::string::npos);
}

// ---- the fault switch ----------------------------------------------------------

TEST_F(ServiceTest, FaultSwitchDisturbsTheNextRepliesAsAsked) {
  using K = sim::FaultKind;
  struct Case {
    const char* what;
    // In order: the kind, its value (an error code, a length or milliseconds), how many replies it
    // disturbs (0: until cleared), and the opcode it applies to (0: any).
    sim::Fault fault;
    std::function<void(const std::optional<Bytes>&)> check;
  } cases[] = {
      {"error code",
       {K::kErrorCode, 0x40B10001, 1, 0},
       [](const auto& b) {
         ASSERT_EQ(b->size(), 53u);
         EXPECT_EQ(be32(*b, 4), 0x40B10001u);
       }},
      {"short reply", {K::kShortReply, 30, 1, 0}, [](const auto& b) { EXPECT_EQ(b->size(), 30u); }},
      {"malformed reply",
       {K::kMalformedReply, 0, 1, 0},
       [](const auto& b) {
         ASSERT_EQ(b->size(), 601u);
         // The count claims 1001 records while the size holds just one.
         EXPECT_EQ(be32(*b, 49), 1001u);
       }},
      {"no reply", {K::kNoReply, 0, 1, 0}, [](const auto& b) { EXPECT_FALSE(b.has_value()); }},
      {"other opcode only",
       {K::kNoReply, 0, 1, TALLIX_OPC_SET_PORT_RATE},
       [](const auto& b) { EXPECT_EQ(b->size(), 601u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc->set_fault(c.fault);
    c.check(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet));
    // A fault bound to another opcode was not triggered by this get, so there is nothing to be
    // used up.
    if (c.fault.opcode == 0) {
      EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);  // used up
    }
    // Drops a fault that is still waiting for its opcode, so that no case inherits one from the
    // case before.
    svc->clear_faults();
  }
  svc->set_fault({K::kDelay, 60, 1, 0});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet)->size(), 601u);
  // Only a lower bound is checked, so a slow machine cannot fail the test.
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms);
  svc->set_fault({K::kNoReply, 0, 0, 0});  // until cleared
  EXPECT_FALSE(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet).has_value());
  // The second silence shows that a count of 0 is not used up by the first.
  EXPECT_FALSE(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet).has_value());
}

}  // namespace
