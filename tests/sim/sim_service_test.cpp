// The simulated switch's service answering raw requests built with the wire
// layouts: reply layouts, counter consistency, clear, rate, walk, malformed
// requests, the fault switch, dumps and histories.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <functional>
#include <string>

#include "intf_requests.h"
#include "raw.h"
#include "tallix_platform/ifidx.h"
#include "tallix_sim/service.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace sim = tallix::sim;
namespace wire = tallix::wire;
namespace r = tallix::wire::rec;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kEth1_1 = 0x1A010001, kEth1_5 = 0x1A010005, kEth2_48 = 0x1A020030, kPo7 = 0x22000007;
constexpr uint32_t kENOENT = 2, kEINVAL = 22, kEMSGSIZE = 90, kENOTSUP = 95;

class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    sim::SimConfig c;
    c.manual_clock = true;
    std::string error;
    svc = sim::Service::create(c, &error);
  }
  Bytes get_intf(std::vector<uint32_t> ids, uint8_t flag = 0) {
    return *ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, flag, ids));
  }
  static Bytes record(const Bytes& reply, size_t i) {
    return Bytes(reply.begin() + static_cast<long>(wire::reply::record_off(i)),
                 reply.begin() + static_cast<long>(wire::reply::record_off(i + 1)));
  }
  static uint64_t slot(const Bytes& rec, size_t n) { return be64(rec, r::counter_off(n)); }
  std::string history(uint32_t selector) {
    uint32_t status = 1;
    auto reply = ask(*svc, wire::diag::kOpcHistory, history_request(541, selector, 0));
    std::string text = reply_text(*reply, &status);
    EXPECT_EQ(status, 0u);
    return text;
  }
  std::unique_ptr<sim::Service> svc;
};

// ---- reply layouts ------------------------------------------------------

TEST_F(ServiceTest, InterfaceGetAnswersEveryEntryInOrderWithItsOwnResult) {
  svc->advance(1s);
  Bytes req = counter_request(1, 0, {{2, kEth1_5}, {2, 0x1A090001}, {1, 10}, {2, kPo7}});
  Bytes reply = *ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, req);
  ASSERT_EQ(reply.size(), 53u + 4 * 548u);
  EXPECT_EQ(be32(reply, wire::reply::kResultOff), 0u);
  EXPECT_EQ(be32(reply, wire::reply::kCountOff), 4u);
  const struct { uint32_t type, id, result; } want[] = {{2, kEth1_5, 0}, {2, 0x1A090001, kENOENT}, {1, 10, kEINVAL}, {2, kPo7, 0}};
  for (size_t i = 0; i < 4; ++i) {
    Bytes rec = record(reply, i);
    EXPECT_EQ(be32(rec, r::kKeyTypeOff), want[i].type) << i;
    EXPECT_EQ(be32(rec, r::kKeyIdOff), want[i].id) << i;
    EXPECT_EQ(be32(rec, r::kResultOff), want[i].result) << i;
    // valid_bits say what a record holds: everything for a found interface, nothing otherwise
    EXPECT_EQ(be64(rec, r::kValidBitsOff) & 0xFFFFFFFFull, want[i].result == 0 ? 0xFFFFFFFFull : 0) << i;
    if (want[i].result == 0) {
      EXPECT_GT(slot(rec, r::kL3RoutedPacketsIn), 0u) << i;
    }
  }
}

TEST_F(ServiceTest, CountersStayConsistentOnEveryInterfaceAndVlan) {
  svc->advance(3700ms);
  for (const auto& intf : svc->chassis().interfaces) {
    auto c = *svc->intf_counters(intf.if_index);
    for (size_t o : {size_t{0}, size_t{14}}) {  // inbound, outbound
      SCOPED_TRACE(intf.name + (o ? " out" : " in"));
      for (size_t b : {0, 2}) {  // bytes, packets
        const size_t pk = b ? 1 : 0;
        EXPECT_EQ(c[o + 0 + pk], c[o + 10 + pk] + c[o + 12 + pk]);  // routed = unicast + multicast
        EXPECT_EQ(c[o + 10 + pk], c[o + 2 + pk] + c[o + 6 + pk]);   // unicast = v4 + v6 unicast
        EXPECT_EQ(c[o + 12 + pk], c[o + 4 + pk] + c[o + 8 + pk]);   // multicast = v4 + v6 multicast
      }
      for (size_t s = o; s < o + 14; s += 2) EXPECT_GE(c[s], 64 * c[s + 1]) << s;
      EXPECT_GT(c[o + 1], 0u);
    }
    for (size_t s = 28; s < 32; s += 2) EXPECT_GE(c[s], 64 * c[s + 1]);
  }
  for (uint32_t v : svc->chassis().vlans) {
    SCOPED_TRACE("vlan " + std::to_string(v));
    auto c = *svc->vlan_counters(v);
    for (size_t pk : {0, 1}) {
      EXPECT_EQ(c[r::kVlanL3RoutedOctetsIn + pk], c[r::kVlanL3UcastOctetsIn + pk] + c[r::kVlanL3McastOctetsIn + pk]);
      EXPECT_EQ(c[r::kVlanL3RoutedOctetsOut + pk], c[r::kVlanL3UcastOctetsOut + pk] + c[r::kVlanL3McastOctetsOut + pk]);
    }
    for (size_t s = 8; s < 28; s += 2) EXPECT_GE(c[s], 64 * c[s + 1]);
    for (size_t s : {0, 1, 2, 3, 4, 5, 6, 7, 28, 29, 30, 31}) EXPECT_EQ(c[s], 0u);
  }
}

TEST_F(ServiceTest, TwoQueriesASecondApartDifferByLessThanTheLineCanCarry) {
  svc->advance(10s);
  Bytes before = get_intf({kEth1_1, kEth2_48});
  svc->advance(1s);
  Bytes after = get_intf({kEth1_1, kEth2_48});
  const uint64_t line_bytes[] = {10'000'000'000ull / 8, 100'000'000'000ull / 8};
  for (size_t i = 0; i < 2; ++i) {
    const uint64_t d_bytes = slot(record(after, i), 0) - slot(record(before, i), 0);
    const uint64_t d_pkts = slot(record(after, i), 1) - slot(record(before, i), 1);
    EXPECT_GT(d_pkts, 1000u);
    EXPECT_GT(d_bytes, line_bytes[i] / 100);  // at least 1 % load
    EXPECT_LT(d_bytes, line_bytes[i]);
    // the opaque bytes carry the line speed in Mb/s
    EXPECT_EQ(be32(record(after, i), r::kOpaqueOff + 16), line_bytes[i] * 8 / 1'000'000);
  }
}

// ---- clear and the SNMP view --------------------------------------------

TEST_F(ServiceTest, ClearZeroesTheOperatorViewAndStampsRealTimeWhileSnmpRunsOn) {
  svc->advance(5s);
  struct timespec t0;
  clock_gettime(CLOCK_REALTIME, &t0);
  Bytes clear = *ask(*svc, TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5, kPo7}));
  ASSERT_EQ(clear.size(), 601u);
  EXPECT_EQ(be32(clear, wire::reply::kResultOff), 0u);
  EXPECT_EQ(be32(record(clear, 0), r::kKeyIdOff), kEth1_5);
  EXPECT_EQ(slot(record(clear, 0), 0), 0u);

  Bytes op = get_intf({kEth1_5, kPo7, kEth1_1}, 0);
  Bytes snmp = get_intf({kEth1_5}, 1);
  for (size_t i = 0; i < 2; ++i) {
    Bytes rec = record(op, i);
    for (size_t s = 0; s < 32; ++s) EXPECT_EQ(slot(rec, s), 0u) << i << " slot " << s;
    const int64_t sec = static_cast<int32_t>(be32(rec, r::kLastClearedSecOff));
    EXPECT_LE(std::llabs(sec - t0.tv_sec), 2);
    EXPECT_LE(be32(rec, r::kLastClearedNsecOff), r::kMaxNsec);
    EXPECT_NE(be64(rec, r::kValidBitsOff) & (1ull << 32), 0u);
  }
  // an interface not cleared keeps counting and has no last-cleared time
  EXPECT_GT(slot(record(op, 2), 0), 0u);
  EXPECT_EQ(be32(record(op, 2), r::kLastClearedSecOff), 0u);
  // the SNMP view of the same interface never goes back
  Bytes s = record(snmp, 0);
  EXPECT_GT(slot(s, 0), 0u);
  EXPECT_EQ(be32(s, r::kLastClearedSecOff), 0u);
  EXPECT_EQ(s[r::kOpaqueOff + 4], 1);
  EXPECT_NE(be64(s, r::kValidBitsOff) & (1ull << 36), 0u);

  svc->advance(1s);
  EXPECT_GT(slot(record(get_intf({kEth1_5}), 0), 0), 0u);  // counting again after the clear
}

TEST_F(ServiceTest, ClearNamingAMissingInterfaceClearsNothing) {
  svc->advance(2s);
  Bytes clear = *ask(*svc, TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5, 0x1A010099}));
  EXPECT_EQ(be32(clear, wire::reply::kResultOff), kENOENT);
  EXPECT_EQ(be32(record(clear, 0), r::kKeyIdOff), 0x1A010099u);
  EXPECT_GT(slot(record(get_intf({kEth1_5}), 0), 0), 0u);
}

TEST_F(ServiceTest, ClearAllClearsEveryInterfaceButNoVlan) {
  svc->advance(2s);
  Bytes req = intf_counter_request(3, 0, {0});
  req[16] = 0;  // the clear-all entry is all zero
  Bytes clear = *ask(*svc, TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS, req);
  ASSERT_EQ(clear.size(), 601u);
  EXPECT_EQ(be32(clear, wire::reply::kResultOff), 0u);
  EXPECT_NE(be32(record(clear, 0), r::kLastClearedSecOff), 0u);
  for (const auto& i : svc->chassis().interfaces) EXPECT_EQ((*svc->intf_counters(i.if_index))[0], 0u) << i.name;
  EXPECT_GT((*svc->vlan_counters(1))[r::kL2UcastOctets], 0u);
}

TEST_F(ServiceTest, VlanClearListedSkipsUnknownIdsAndAllClearsTheTable) {
  svc->advance(2s);
  Bytes reply = *ask(*svc, TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {10, 21, 22, 100}));
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(be32(reply, 8), 0u);
  EXPECT_EQ(be32(reply, 4), 2u);  // 21 and 22 are not in the table
  EXPECT_EQ((*svc->vlan_counters(10))[r::kL2UcastOctets], 0u);
  EXPECT_GT((*svc->vlan_counters(11))[r::kL2UcastOctets], 0u);

  reply = *ask(*svc, TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {21, 22}));
  EXPECT_EQ(be32(reply, 8), kENOENT);

  reply = *ask(*svc, TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(2, {}));
  EXPECT_EQ(be32(reply, 8), 0u);
  EXPECT_EQ(be32(reply, 4), svc->chassis().vlans.size());
  for (uint32_t v : svc->chassis().vlans) EXPECT_EQ((*svc->vlan_counters(v))[r::kL2UcastOctets], 0u) << v;
  EXPECT_GT((*svc->intf_counters(kEth1_1))[0], 0u);
}

// ---- set rate and the sampling slots --------------------------------------

TEST_F(ServiceTest, RateSetsTheSamplingSlotsAndTheirAveragesFollowTheTraffic) {
  Bytes reply = *ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(10, {kEth1_5}));
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(be32(reply, 12), 0u);
  svc->advance(2000s);  // long against every slot's interval
  Bytes a = record(get_intf({kEth1_5, kEth1_1}), 0);
  svc->advance(1s);
  Bytes both = get_intf({kEth1_5, kEth1_1});
  Bytes b = record(both, 0);
  EXPECT_EQ(be32(b, r::sample_rate_off(0)), 10u);
  EXPECT_EQ(be32(b, r::sample_rate_off(1)), 20u);
  EXPECT_EQ(be32(b, r::sample_rate_off(2)), 100u);
  EXPECT_EQ(be32(record(both, 1), r::sample_rate_off(0)), 30u);  // the default elsewhere
  const double per_second = static_cast<double>(slot(b, 0) - slot(a, 0));
  for (size_t k = 0; k < 3; ++k) {
    const double avg = static_cast<double>(be64(b, r::avg_off(r::kAvgL3BytesInOff, k)));
    EXPECT_NEAR(avg, per_second, per_second * 0.02) << "slot " << k;
    EXPECT_GT(be64(b, r::avg_off(r::kAvgL3PacketsOutOff, k)), 0u);
  }
}

TEST_F(ServiceTest, RateRequestsTheServiceRefusesChangeNothing) {
  struct Case {
    const char* what;
    Bytes request;
    uint32_t result;
  } cases[] = {
      {"rate above an hour", set_rate_request(3601, {kEth1_5}), kEINVAL},
      {"unknown port", set_rate_request(60, {kEth1_5, 0x1A010077}), kENOENT},
      {"bad mark", [] { Bytes b = set_rate_request(60, {kEth1_5}); b[3] = 4; return b; }(), kEINVAL},
      {"count over the entries", [] { Bytes b = set_rate_request(60, {kEth1_5}); b[19] = 2; return b; }(), kEINVAL},
  };
  for (const Case& c : cases) {
    Bytes reply = *ask(*svc, TALLIX_OPC_SET_PORT_RATE, c.request);
    ASSERT_EQ(reply.size(), 16u) << c.what;
    EXPECT_EQ(be32(reply, 12), c.result) << c.what;
  }
  EXPECT_EQ(be32(record(get_intf({kEth1_5}), 0), r::sample_rate_off(0)), 30u);
  Bytes reply = *ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(0, {kEth1_5}));  // 0: back to the default
  EXPECT_EQ(be32(reply, 12), 0u);
  EXPECT_EQ(be32(reply, 8), 30u);
}

// ---- the VLAN walk -----------------------------------------------------------

TEST_F(ServiceTest, GetNextContinuesAfterTheKeyAndMarksTheEnd) {
  struct Case {
    uint32_t from;
    uint32_t result, walk_status, next_key, count;
  } cases[] = {
      {0, 0, 0, 1, 1},       {1, 0, 0, 10, 1},     {20, 0, 0, 100, 1},  {4093, 0, TALLIX_E_NO_MORE, 4094, 1},
      {4094, TALLIX_E_NO_MORE, TALLIX_E_NO_MORE, 0, 0}, {0xFFFFFFFF, TALLIX_E_NO_MORE, TALLIX_E_NO_MORE, 0, 0},
  };
  for (const Case& c : cases) {
    Bytes reply = *ask(*svc, TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(2, 0, {c.from}));
    SCOPED_TRACE(c.from);
    ASSERT_EQ(reply.size(), 53u + 548u * c.count);
    EXPECT_EQ(be32(reply, wire::reply::kResultOff), c.result);
    EXPECT_EQ(be32(reply, wire::reply::kWalkStatusOff), c.walk_status);
    EXPECT_EQ(be32(reply, wire::reply::kCountOff), c.count);
    if (c.count == 1) {
      EXPECT_EQ(be32(reply, wire::reply::kNextKeyIdOff), c.next_key);
      EXPECT_EQ(be32(record(reply, 0), r::kKeyIdOff), c.next_key);
      EXPECT_EQ(be64(record(reply, 0), r::kValidBitsOff) & 0xFFFFFFFFull, 0x0FFFFF00ull);
    }
  }
}

TEST_F(ServiceTest, VlanGetAnswersUnknownVlansWithTheirOwnResult) {
  Bytes reply = *ask(*svc, TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(1, 0, {4094, 5, 1}));
  ASSERT_EQ(reply.size(), 53u + 3 * 548u);
  EXPECT_EQ(be32(record(reply, 0), r::kResultOff), 0u);
  EXPECT_EQ(be32(record(reply, 1), r::kResultOff), kENOENT);
  EXPECT_EQ(be32(record(reply, 1), r::kKeyIdOff), 5u);
  EXPECT_EQ(be32(record(reply, 2), r::kKeyIdOff), 1u);
}

// ---- malformed requests ----------------------------------------------------

Bytes with(Bytes b, size_t off, uint32_t v) {
  wire::store_u32(b.data() + off, v);
  return b;
}
Bytes cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct Malformed {
  const char* what;
  uint32_t opcode;
  Bytes request;
  size_t reply_len;  // 0: a text reply, whose length its header states
  size_t result_off;
  uint32_t result;
};
void PrintTo(const Malformed& m, std::ostream* os) { *os << m.what; }

class MalformedTest : public ServiceTest, public ::testing::WithParamInterface<Malformed> {};

TEST_P(MalformedTest, GetsAnErrorReplyAndTheServiceGoesOn) {
  const Malformed& m = GetParam();
  auto reply = ask(*svc, m.opcode, m.request);
  ASSERT_TRUE(reply.has_value());
  if (m.reply_len == 0) {
    ASSERT_GE(reply->size(), 8u);
    EXPECT_EQ(be32(*reply, 4), reply->size() - 8);
  } else {
    ASSERT_EQ(reply->size(), m.reply_len);
  }
  EXPECT_EQ(be32(*reply, m.result_off), m.result);
  if (m.reply_len >= 53 && m.opcode != TALLIX_OPC_CLEAR_INTF_COUNTERS && m.opcode != TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS) {
    EXPECT_EQ(be32(*reply, wire::reply::kCountOff), 0u);
  }
  EXPECT_NE(history(2).find("refused request"), std::string::npos);
  EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);
}

const Bytes kGet = intf_counter_request(1, 0, {0x1A010001});
const Bytes kClear = intf_counter_request(3, 0, {0x1A010001});

INSTANTIATE_TEST_SUITE_P(
    Requests, MalformedTest,
    ::testing::Values(
        Malformed{"Empty", TALLIX_OPC_GET_INTF_COUNTERS, {}, 53, 4, kEINVAL},
        Malformed{"HeaderCut", TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 11), 53, 4, kEINVAL},
        Malformed{"EntryCut", TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 44), 53, 4, kEINVAL},
        Malformed{"TrailingBytes", TALLIX_OPC_GET_INTF_COUNTERS, [] { Bytes b = kGet; b.push_back(0); return b; }(), 53, 4, kEINVAL},
        Malformed{"BadMark", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 0, 4), 53, 4, kEINVAL},
        Malformed{"CountHuge", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 9, 0xFFFFFFFF), 53, 4, kEMSGSIZE},
        Malformed{"CountZero", TALLIX_OPC_GET_INTF_COUNTERS, cut(with(kGet, 9, 0), 13), 53, 4, kEINVAL},
        Malformed{"GetNextOfInterfaces", TALLIX_OPC_GET_INTF_COUNTERS, with(kGet, 4, 2), 53, 4, kENOTSUP},
        Malformed{"GetNextOfTwo", TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(2, 0, {1, 10}), 53, 4, kEINVAL},
        Malformed{"ClearAsGet", TALLIX_OPC_CLEAR_INTF_COUNTERS, kGet, 601, 4, kENOTSUP},
        Malformed{"ClearCut", TALLIX_OPC_CLEAR_INTF_COUNTERS, cut(kClear, 20), 601, 4, kEINVAL},
        Malformed{"ClearAllNotZero", TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS, kClear, 601, 4, kEINVAL},
        Malformed{"RateCut", TALLIX_OPC_SET_PORT_RATE, cut(set_rate_request(1, {0x1A010001}), 19), 16, 12, kEINVAL},
        Malformed{"RateCountHuge", TALLIX_OPC_SET_PORT_RATE, with(set_rate_request(1, {0x1A010001}), 16, 0x80000000), 16, 12, kEMSGSIZE},
        Malformed{"VlanClearNoTrailingEntry", TALLIX_OPC_CLEAR_VLAN_COUNTERS, cut(vlan_clear_request(1, {10}), 44), 16, 8, kEINVAL},
        Malformed{"VlanClearAllWithCount", TALLIX_OPC_CLEAR_VLAN_COUNTERS, with(vlan_clear_request(2, {}), 8, 1), 16, 8, kEINVAL},
        Malformed{"VlanClearBadScope", TALLIX_OPC_CLEAR_VLAN_COUNTERS, with(vlan_clear_request(1, {10}), 0, 3), 16, 8, kEINVAL},
        Malformed{"VlanClearOver200", TALLIX_OPC_CLEAR_VLAN_COUNTERS, with(vlan_clear_request(1, {10}), 8, 201), 16, 8, kEMSGSIZE},
        Malformed{"DumpNameLenPastEnd", wire::diag::kOpcDump, with(dump_request({0, 0, 0}, "zo_fsm_dump_fsm_log"), 16, 1000), 0, 0, kEINVAL},
        Malformed{"DumpArgsHuge", wire::diag::kOpcDump, with(dump_request({}, "x"), 0, 0xFFFFFFF0), 0, 0, kEINVAL},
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
      {TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS, [] { Bytes b = intf_counter_request(3, 0, {0}); b[16] = 0; return b; }()},
      {TALLIX_OPC_SET_PORT_RATE, set_rate_request(40, {kEth1_1, kEth2_48})},
      {TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {10, 4000})},
      {wire::diag::kOpcDump, dump_request({2, kEth1_5, 0}, "tallix_debug_eng_print_all")},
      {wire::diag::kOpcDump, dump_request({0, 1, 5, 0xFFFFFFFF}, "dunvel_dump_memstats")},
      {wire::diag::kOpcHistory, history_request(541, 2, 0)},
  };
  uint64_t rng = 12345;
  auto next = [&] {
    rng = rng * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(rng >> 33);
  };
  for (int round = 0; round < 3000; ++round) {
    const auto& [opcode, base] = good[next() % good.size()];
    Bytes req = base;
    switch (next() % 4) {
      case 0:  // random bytes of a random length
        req.assign(next() % 120, 0);
        for (auto& b : req) b = static_cast<uint8_t>(next());
        break;
      case 1:  // cut or lengthened
        req.resize(next() % (base.size() + 40));
        break;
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
        EXPECT_EQ(reply->size(), 53u + 548u * be32(*reply, 49));
        break;
      case TALLIX_OPC_CLEAR_INTF_COUNTERS:
      case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS: EXPECT_EQ(reply->size(), 601u); break;
      case TALLIX_OPC_SET_PORT_RATE:
      case TALLIX_OPC_CLEAR_VLAN_COUNTERS: EXPECT_EQ(reply->size(), 16u); break;
      default:
        ASSERT_GE(reply->size(), 8u);
        EXPECT_EQ(be32(*reply, 4), reply->size() - 8);
    }
  }
  EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);
}

TEST_F(ServiceTest, UnknownOpcodeGetsNoReplyAndIsRecorded) {
  EXPECT_FALSE(ask(*svc, 0x7806, kGet).has_value());
  EXPECT_NE(history(2).find("unknown opcode 0x7806"), std::string::npos);
}

// ---- the fault switch ----------------------------------------------------------

TEST_F(ServiceTest, FaultSwitchDisturbsTheNextRepliesAsAsked) {
  using K = sim::FaultKind;
  struct Case {
    const char* what;
    sim::Fault fault;
    std::function<void(const std::optional<Bytes>&)> check;
  } cases[] = {
      {"error code", {K::kErrorCode, 0x40B10001, 1, 0},
       [](const auto& b) { ASSERT_EQ(b->size(), 53u); EXPECT_EQ(be32(*b, 4), 0x40B10001u); }},
      {"short reply", {K::kShortReply, 30, 1, 0}, [](const auto& b) { EXPECT_EQ(b->size(), 30u); }},
      {"malformed reply", {K::kMalformedReply, 0, 1, 0},
       [](const auto& b) { ASSERT_EQ(b->size(), 601u); EXPECT_EQ(be32(*b, 49), 1001u); }},
      {"no reply", {K::kNoReply, 0, 1, 0}, [](const auto& b) { EXPECT_FALSE(b.has_value()); }},
      {"other opcode only", {K::kNoReply, 0, 1, TALLIX_OPC_SET_PORT_RATE}, [](const auto& b) { EXPECT_EQ(b->size(), 601u); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    svc->set_fault(c.fault);
    c.check(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet));
    if (c.fault.opcode == 0) {
      EXPECT_EQ(get_intf({kEth1_1}).size(), 601u);  // used up
    }
    svc->clear_faults();
  }
  svc->set_fault({K::kDelay, 60, 1, 0});
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet)->size(), 601u);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 60ms);
  svc->set_fault({K::kNoReply, 0, 0, 0});  // until cleared
  EXPECT_FALSE(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet).has_value());
  EXPECT_FALSE(ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, kGet).has_value());
}

// ---- dumps and histories ------------------------------------------------------------

TEST_F(ServiceTest, DumpRoutinesTellTheServiceState) {
  svc->advance(1s);
  (void)ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(45, {kEth1_5}));
  (void)get_intf({kEth1_1});
  struct Case {
    const char* what;
    std::vector<uint32_t> args;
    const char* routine;
    uint32_t status;
    std::vector<const char*> has;
  } cases[] = {
      {"memstats", {0, 0, 5, 0xFFFFFFFF}, "dunvel_dump_memstats", 0, {"Memory statistics", "interface counters", "debug history"}},
      {"memstats detail", {0, 1, 2, 1}, "dunvel_dump_memstats", 0, {"interface counters", "bytes counted"}},
      {"fsm log", {0, 0, 0}, "zo_fsm_dump_fsm_log", 0, {"RECEIVED->DECODED", "DECODED->SERVED", "SERVED->REPLIED", "0x7809"}},
      {"fsm log last 2", {2, 2, 0}, "zo_fsm_dump_fsm_log", 0, {"last 2 of"}},
      {"print all, summary", {1, 0, 0}, "tallix_debug_eng_print_all", 0, {"Statistics service state", "0x7805"}},
      {"print all, one port", {2, kEth1_5, 0}, "tallix_debug_eng_print_all", 0, {"Ethernet1/5", "rate 45 s"}},
      {"print all, one vlan", {2, 4000, 0}, "tallix_debug_eng_print_all", 0, {"Vlan4000"}},
      {"print all, no such id", {2, 77, 0}, "tallix_debug_eng_print_all", kENOENT, {"no interface or VLAN 77"}},
      {"print all, table", {0, 0, 0}, "tallix_debug_eng_print_all", 0, {"port-channel7", "members Ethernet1/40 Ethernet2/40", "vlan 100-199"}},
      {"print all, everything", {3, 0, 0}, "tallix_debug_eng_print_all", 0, {"Ethernet2/48", "Vlan4094", "mpls in"}},
      {"bad mode", {7, 0, 0}, "tallix_debug_eng_print_all", kEINVAL, {"unknown dump mode 7"}},
      {"short record", {0, 0}, "zo_fsm_dump_fsm_log", kEINVAL, {"12 expected"}},
      {"unknown routine", {0, 0, 0}, "no_such_routine", kENOENT, {"no dump routine 'no_such_routine'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    uint32_t status = 99;
    auto reply = ask(*svc, wire::diag::kOpcDump, dump_request(c.args, c.routine));
    std::string text = reply_text(*reply, &status);
    EXPECT_EQ(status, c.status);
    for (const char* h : c.has) EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text;
  }
  uint32_t status;
  std::string last2 = reply_text(*ask(*svc, wire::diag::kOpcDump, dump_request({2, 2, 0}, "zo_fsm_dump_fsm_log")), &status);
  EXPECT_EQ(std::count(last2.begin(), last2.end(), '\n'), 4);  // title, column heads, two transitions
}

TEST_F(ServiceTest, HistoriesRecordWhatHappened) {
  (void)ask(*svc, TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5}));
  (void)ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(60, {kEth1_5, kEth1_1}));
  (void)ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 5));
  const std::string sysev = history(2);
  for (const char* h : {"service started: 100 interfaces, 207 VLANs", "cleared counters of 1 interface, first Ethernet1/5",
                        "sampling rate 60 s (slots 60/120/600 s) on 2 ports", "refused request #3: malformed get-intf-counters (5 bytes)"})
    EXPECT_NE(sysev.find(h), std::string::npos) << h << "\n" << sysev;
  const std::string debug = history(1);
  EXPECT_NE(debug.find("#1 clear-intf-counters: 45 bytes in, result 0, 601 bytes out"), std::string::npos) << debug;
  EXPECT_NE(debug.find("#2 set-port-rate"), std::string::npos);
}

// ---- the chassis -------------------------------------------------------------------

TEST(ChassisTest, DefaultChassisHasTwoCardsPortChannelsAndTheVlanTable) {
  sim::Chassis c = sim::default_chassis();
  ASSERT_EQ(c.interfaces.size(), 100u);
  EXPECT_EQ(c.vlans.size(), 1u + 11u + 100u + 95u);
  EXPECT_EQ(c.vlans.front(), 1u);
  EXPECT_EQ(c.vlans.back(), 4094u);
  const struct { uint32_t if_index; const char* name; uint64_t speed; } want[] = {
      {0x1A010001, "Ethernet1/1", 10'000'000'000ull},   {0x1A010011, "Ethernet1/17", 25'000'000'000ull},
      {0x1A020030, "Ethernet2/48", 100'000'000'000ull}, {0x22000001, "port-channel1", 200'000'000'000ull},
      {0x22000007, "port-channel7", 50'000'000'000ull},
  };
  sim::register_chassis(c);
  for (const auto& w : want) {
    const sim::Interface* i = c.find(w.if_index);
    ASSERT_NE(i, nullptr) << w.name;
    EXPECT_EQ(i->name, w.name);
    EXPECT_EQ(i->speed_bps, w.speed);
    auto port = tallix::platform::ifidx_find(w.if_index);  // the interface-index stand-in agrees
    ASSERT_TRUE(port.has_value());
    EXPECT_EQ(port->name, w.name);
    EXPECT_EQ(port->type, w.if_index >> 24);
    EXPECT_EQ(port->speed_bps, w.speed);
  }
  // its text form reads back to the same chassis
  sim::Chassis again;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(c.to_text(), &again, &error)) << error;
  EXPECT_EQ(again.to_text(), c.to_text());
}

TEST(ChassisTest, ChassisFileStatementsAndTheirErrors) {
  sim::Chassis c;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis("# lab box\nethernet 3 1-4 40G  # uplinks\nport-channel 9 3/1 3/2\nvlan 5 7-8\n", &c, &error))
      << error;
  ASSERT_EQ(c.interfaces.size(), 5u);
  EXPECT_EQ(c.interfaces.back().name, "port-channel9");
  EXPECT_EQ(c.interfaces.back().speed_bps, 80'000'000'000ull);
  EXPECT_EQ(c.vlans, (std::vector<uint32_t>{5, 7, 8}));
  const struct { const char* text; const char* error; } bad[] = {
      {"ethernet 0 1 10G\n", "line 1: slot must be 1 to 32"},
      {"\nethernet 1 5-2 10G\n", "line 2: ports must be 1 to 4096"},
      {"ethernet 1 1 fast\n", "line 1: speed must look like"},
      {"ethernet 1 1-600 10G\n", "line 1: more than 512 interfaces"},
      {"ethernet 1 1 10G\nethernet 1 1 25G\n", "Ethernet1/1 is defined twice"},
      {"port-channel 1 1/1\n", "line 1: member of port-channel1 is not an Ethernet port"},
      {"vlan 0\n", "line 1: VLAN '0' is not an id or range within 1-4094"},
      {"vlan 4000-4095\n", "within 1-4094"},
      {"bridge 1\n", "line 1: unknown statement 'bridge'"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(sim::parse_chassis(b.text, &c, &error)) << b.text;
    EXPECT_NE(error.find(b.error), std::string::npos) << b.text << " gave: " << error;
  }
}

}  // namespace
