// The simulated switch's service answering raw requests built with the wire
// layouts: reply layouts, counter consistency, clear, rate and the walk.
#include <gtest/gtest.h>

#include <time.h>

#include <chrono>
#include <string>

#include "service_fixture.h"
#include "tallix_sim/control.h"
#include "wire/control_messages.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// ---- reply layouts ------------------------------------------------------

TEST_F(ServiceTest, InterfaceGetAnswersEveryEntryInOrderWithItsOwnResult) {
  svc->advance(1s);
  Bytes req = counter_request(1, 0, {{2, kEth1_5}, {2, 0x1A090001}, {1, 10}, {2, kPo7}});
  Bytes reply = *ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, req);
  ASSERT_EQ(reply.size(), 53u + 4 * 548u);
  EXPECT_EQ(be32(reply, wire::reply::kResultOff), 0u);
  EXPECT_EQ(be32(reply, wire::reply::kCountOff), 4u);
  const struct {
    uint32_t type, id, result;
  } want[] = {{2, kEth1_5, 0}, {2, 0x1A090001, kENOENT}, {1, 10, kEINVAL}, {2, kPo7, 0}};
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
        EXPECT_EQ(c[o + 10 + pk], c[o + 2 + pk] + c[o + 6 + pk]);  // unicast = v4 + v6 unicast
        EXPECT_EQ(c[o + 12 + pk], c[o + 4 + pk] + c[o + 8 + pk]);  // multicast = v4 + v6 multicast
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
      EXPECT_EQ(c[r::kVlanL3RoutedOctetsIn + pk],
                c[r::kVlanL3UcastOctetsIn + pk] + c[r::kVlanL3McastOctetsIn + pk]);
      EXPECT_EQ(c[r::kVlanL3RoutedOctetsOut + pk],
                c[r::kVlanL3UcastOctetsOut + pk] + c[r::kVlanL3McastOctetsOut + pk]);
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
    EXPECT_EQ(be32(record(after, i), r::kOpaqueOff + TALLIX_OPAQUE_SPEED_MBPS_OFF),
              line_bytes[i] * 8 / 1'000'000);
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
  EXPECT_EQ(s[r::kOpaqueOff + TALLIX_OPAQUE_VIEW_OFF], 1);
  EXPECT_NE(be64(s, r::kValidBitsOff) & (1ull << 36), 0u);

  svc->advance(1s);
  EXPECT_GT(slot(record(get_intf({kEth1_5}), 0), 0), 0u);  // counting again after the clear
}

TEST_F(ServiceTest, ClearNamingAMissingInterfaceClearsNothing) {
  svc->advance(2s);
  // An interface clear is all or nothing: the first id exists, yet the missing second one must
  // keep it from being cleared. A get, in contrast, gives each entry its own result.
  Bytes clear = *ask(*svc, TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5, 0x1A010099}));
  EXPECT_EQ(be32(clear, wire::reply::kResultOff), kENOENT);
  // On failure the single record names the id that was not found, not the first id of the request.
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
  for (const auto& i : svc->chassis().interfaces)
    EXPECT_EQ((*svc->intf_counters(i.if_index))[0], 0u) << i.name;
  EXPECT_GT((*svc->vlan_counters(1))[r::kL2UcastOctets], 0u);
}

TEST_F(ServiceTest, VlanClearListedSkipsUnknownIdsAndAllClearsTheTable) {
  svc->advance(2s);
  // Kind 1 clears the listed ids. Unlike an interface clear, unknown ids do not stop it: 10 and
  // 100 are cleared, and the word at offset 4 counts just those two.
  Bytes reply = *ask(*svc, TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {10, 21, 22, 100}));
  ASSERT_EQ(reply.size(), 16u);
  EXPECT_EQ(be32(reply, 8), 0u);
  EXPECT_EQ(be32(reply, 4), 2u);  // 21 and 22 are not in the table
  EXPECT_EQ((*svc->vlan_counters(10))[r::kL2UcastOctets], 0u);
  EXPECT_GT((*svc->vlan_counters(11))[r::kL2UcastOctets], 0u);

  // A request none of whose VLANs exists clears nothing and is no error: a
  // range goes out in requests of 200 ids, and one may fall between VLANs.
  reply = *ask(*svc, TALLIX_OPC_CLEAR_VLAN_COUNTERS, vlan_clear_request(1, {21, 22}));
  EXPECT_EQ(be32(reply, 8), 0u);
  EXPECT_EQ(be32(reply, 4), 0u);

  // Kind 2 takes no ids and clears the whole table, so the count in the reply must equal the
  // number of VLANs in the chassis.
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
  // The longest interval set here is 100 s, so 2000 s is twenty of them and what is left of the
  // averages' starting gap is negligible.
  svc->advance(2000s);  // long against every slot's interval
  Bytes a = record(get_intf({kEth1_5, kEth1_1}), 0);
  svc->advance(1s);
  Bytes both = get_intf({kEth1_5, kEth1_1});
  Bytes b = record(both, 0);
  EXPECT_EQ(be32(b, r::sample_rate_off(0)), 10u);
  EXPECT_EQ(be32(b, r::sample_rate_off(1)), 20u);
  EXPECT_EQ(be32(b, r::sample_rate_off(2)), 100u);
  EXPECT_EQ(be32(record(both, 1), r::sample_rate_off(0)), 30u);  // the default elsewhere
  // The bytes counted in one second serve as the true rate that all three averages must have
  // reached, within 2 %.
  const double per_second = static_cast<double>(slot(b, 0) - slot(a, 0));
  for (size_t k = 0; k < 3; ++k) {
    const double avg = static_cast<double>(be64(b, r::avg_off(r::kAvgL3BytesInOff, k)));
    EXPECT_NEAR(avg, per_second, per_second * 0.02) << "slot " << k;
    EXPECT_GT(be64(b, r::avg_off(r::kAvgL3PacketsOutOff, k)), 0u);
  }
}

TEST_F(ServiceTest, ARateChangeKeepsTheAveragesWhereTheyStand) {
  // This is only one and a half of the default 30 s intervals, so slot 0 still trails the traffic.
  // A much longer wait would close the gap that the end of the test needs.
  svc->advance(45s);
  Bytes before = record(get_intf({kEth1_5}), 0);
  ASSERT_EQ(be32(*ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(300, {kEth1_5})), 12), 0u);
  // The clock has not moved since the first reading, so any difference between the two comes from
  // the rate change alone.
  Bytes at = record(get_intf({kEth1_5}), 0);
  // The averages are 8-byte fields lying together up to the sampling rates, so this loop covers
  // every one of them. The tolerance of 1 allows for rounding to whole numbers.
  for (size_t off = r::kAvgL3BytesInOff; off < r::kSampleRateOff; off += 8) {
    const double b = static_cast<double>(be64(before, off)), a = static_cast<double>(be64(at, off));
    EXPECT_NEAR(a, b, 1.0) << "average at " << off;
  }
  // From there slot 0 closes its gap on the traffic at the pace of 300 s:
  // in 10 s about 3 % of it, where 30 s would have closed a quarter.
  svc->advance(1s);
  Bytes a1 = record(get_intf({kEth1_5}), 0);
  const double per_second = static_cast<double>(slot(a1, 0) - slot(at, 0));
  svc->advance(9s);
  Bytes later = record(get_intf({kEth1_5}), 0);
  const double avg_at = static_cast<double>(be64(at, r::avg_off(r::kAvgL3BytesInOff, 0)));
  const double avg_later = static_cast<double>(be64(later, r::avg_off(r::kAvgL3BytesInOff, 0)));
  const double gap = per_second - avg_at;
  // With a gap near zero or below it, the two bounds that follow would say nothing about the pace.
  ASSERT_GT(gap, per_second * 0.1);
  // At 300 s the share closed in 10 s is 1 - e^(-10/300), about 3.3 %, inside the bounds of 1 and
  // 6 %. At 30 s it would be about 28 %.
  EXPECT_GT(avg_later - avg_at, gap * 0.01);
  EXPECT_LT(avg_later - avg_at, gap * 0.06);
}

// A counter reply with the run of its service (opaque bytes 24-31 of each
// record, the service's start) blanked: two services of one chassis answer
// alike but for it. *run: the run the records carried.
Bytes without_run(Bytes reply, uint64_t* run) {
  for (size_t at = wire::reply::record_off(0); at + r::kLen <= reply.size(); at += r::kLen) {
    *run = be64(reply, at + r::kOpaqueOff + TALLIX_OPAQUE_RUN_NS_OFF);
    std::fill_n(reply.begin() + static_cast<std::ptrdiff_t>(at + r::kOpaqueOff + TALLIX_OPAQUE_RUN_NS_OFF), 8,
                uint8_t{0});
  }
  return reply;
}

TEST_F(ServiceTest, WhenAnObjectIsLookedAtChangesNothingItReads) {
  // A second service of the same chassis and seed, asked only at the end,
  // answers every byte as this one does after being asked at uneven times
  // along the way; both change a sampling rate at the same moment.
  sim::SimConfig config;
  config.manual_clock = true;
  std::string error;
  auto quiet = sim::Service::create(config, &error);
  ASSERT_TRUE(quiet) << error;
  const std::vector<uint32_t> ports = {kEth1_1, kEth1_5, kEth2_48, kPo7};
  const Bytes vlans = vlan_keys_request(1, 0, {1, 4094});
  const std::chrono::nanoseconds before_change[] = {1ns, 999ms, 7ns},
                                 after_change[] = {12'345'678'901ns, 3s, 250ms, 1ns};
  auto look = [&] {
    get_intf(ports, 0);
    get_intf(ports, 1);
    (void)ask(*svc, TALLIX_OPC_GET_VLAN_COUNTERS, vlans);
  };
  std::chrono::nanoseconds first{0}, second{0};
  for (auto dt : before_change) svc->advance(dt), look(), first += dt;
  for (sim::Service* s : {svc.get(), quiet.get()}) {
    if (s == quiet.get()) s->advance(first);
    ASSERT_EQ(be32(*ask(*s, TALLIX_OPC_SET_PORT_RATE, set_rate_request(45, {kEth1_5, kPo7})), 12), 0u);
  }
  for (auto dt : after_change) svc->advance(dt), look(), second += dt;
  quiet->advance(second);
  uint64_t run = 0, quiet_run = 0;
  for (uint8_t flag : {0, 1}) {
    SCOPED_TRACE(flag == 0 ? "operator view" : "SNMP view");
    const Bytes req = intf_counter_request(1, flag, ports);
    EXPECT_EQ(without_run(*ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, req), &run),
              without_run(*ask(*quiet, TALLIX_OPC_GET_INTF_COUNTERS, req), &quiet_run));
  }
  EXPECT_EQ(without_run(*ask(*svc, TALLIX_OPC_GET_VLAN_COUNTERS, vlans), &run),
            without_run(*ask(*quiet, TALLIX_OPC_GET_VLAN_COUNTERS, vlans), &quiet_run));
  // Each service's records name its own run.
  EXPECT_NE(run, 0u);
  EXPECT_NE(run, quiet_run);
}

TEST_F(ServiceTest, RateRequestsTheServiceRefusesChangeNothing) {
  struct Case {
    const char* what;
    Bytes request;
    uint32_t result;
  } cases[] = {
      {"rate above an hour", set_rate_request(3601, {kEth1_5}), kEINVAL},
      {"unknown port", set_rate_request(60, {kEth1_5, 0x1A010077}), kENOENT},
      {"bad mark",
       [] {
         Bytes b = set_rate_request(60, {kEth1_5});
         b[3] = 4;
         return b;
       }(),
       kEINVAL},
      {"count over the entries",
       [] {
         Bytes b = set_rate_request(60, {kEth1_5});
         b[19] = 2;
         return b;
       }(),
       kEINVAL},
  };
  for (const Case& c : cases) {
    Bytes reply = *ask(*svc, TALLIX_OPC_SET_PORT_RATE, c.request);
    ASSERT_EQ(reply.size(), 16u) << c.what;
    EXPECT_EQ(be32(reply, 12), c.result) << c.what;
  }
  EXPECT_EQ(be32(record(get_intf({kEth1_5}), 0), r::sample_rate_off(0)), 30u);
  Bytes reply =
      *ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(0, {kEth1_5}));  // 0: back to the default
  EXPECT_EQ(be32(reply, 12), 0u);
  EXPECT_EQ(be32(reply, 8), 30u);
}

// The longest interval the service takes is an hour: 3600 itself is applied
// (the contract's promise), one second more is refused and changes nothing.
TEST_F(ServiceTest, RatesUpToAnHourAreAppliedAndLongerOnesRefused) {
  const struct {
    uint32_t rate, result, in_record;
  } cases[] = {{3599, 0, 3599}, {3600, 0, 3600}, {3601, kEINVAL, 3600}};
  for (const auto& c : cases) {
    const Bytes reply = *ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(c.rate, {kEth1_5}));
    ASSERT_EQ(reply.size(), 16u) << c.rate;
    EXPECT_EQ(be32(reply, 12), c.result) << c.rate;
    EXPECT_EQ(be32(record(get_intf({kEth1_5}), 0), r::sample_rate_off(0)), c.in_record) << c.rate;
  }
}

// ---- the VLAN walk -----------------------------------------------------------

TEST_F(ServiceTest, GetNextContinuesAfterTheKeyAndMarksTheEnd) {
  struct Case {
    uint32_t from;
    uint32_t result, walk_status, next_key, count;
  } cases[] = {
      {0, 0, 0, 1, 1},
      {1, 0, 0, 10, 1},
      {20, 0, 0, 100, 1},
      {4093, 0, TALLIX_E_NO_MORE, 4094, 1},
      {4094, TALLIX_E_NO_MORE, TALLIX_E_NO_MORE, 0, 0},
      {0xFFFFFFFF, TALLIX_E_NO_MORE, TALLIX_E_NO_MORE, 0, 0},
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
  // The keys are deliberately out of numeric order, since records must follow the request and not
  // the table. The missing VLAN 5 keeps its place and its key id.
  Bytes reply = *ask(*svc, TALLIX_OPC_GET_VLAN_COUNTERS, vlan_keys_request(1, 0, {4094, 5, 1}));
  ASSERT_EQ(reply.size(), 53u + 3 * 548u);
  EXPECT_EQ(be32(record(reply, 0), r::kResultOff), 0u);
  EXPECT_EQ(be32(record(reply, 1), r::kResultOff), kENOENT);
  EXPECT_EQ(be32(record(reply, 1), r::kKeyIdOff), 5u);
  EXPECT_EQ(be32(record(reply, 2), r::kKeyIdOff), 1u);
}

}  // namespace

namespace {

Bytes advance_request(uint64_t ns) {
  Bytes b(12, 0);
  b[3] = wire::control::kAdvance;
  for (int i = 0; i < 8; ++i) b[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(ns >> (56 - 8 * i));
  return b;
}

// The clock-advance control refuses what would wrap the clock or let a
// counter pass 2^64 (about 833 days at the fastest line rate); what it
// refuses moves nothing, and counters never go down.
TEST_F(ServiceTest, ClockAdvancesThatWouldWrapAreRefusedAndMoveNothing) {
  const uint32_t port = svc->chassis().interfaces.back().if_index;
  svc->advance(1s);
  const auto before = *svc->intf_counters(port);
  const auto t0 = svc->now();
  const uint64_t day = 86'400'000'000'000ull;
  for (uint64_t ns : {uint64_t{1} << 63, UINT64_MAX, (uint64_t{1} << 56), 900 * day}) {
    SCOPED_TRACE(ns);
    Bytes reply = *ask(*svc, wire::control::kOpcode, advance_request(ns));
    EXPECT_EQ(be32(reply, 0), 34u);  // ERANGE
    EXPECT_EQ(svc->now(), t0);
    EXPECT_EQ(*svc->intf_counters(port), before);
  }
  EXPECT_FALSE(svc->advance(std::chrono::nanoseconds(INT64_MAX)));
  // Up to the bound time moves, and every counter only grows.
  Bytes reply = *ask(*svc, wire::control::kOpcode, advance_request(830 * day));
  ASSERT_EQ(be32(reply, 0), 0u);
  const auto after = *svc->intf_counters(port);
  for (size_t s = 0; s < after.size(); ++s) EXPECT_GE(after[s], before[s]) << "slot " << s;
  EXPECT_GT(after[0], before[0]);
}

}  // namespace
