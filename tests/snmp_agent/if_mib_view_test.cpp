// The agent's table model: record counters to columns, the IF-MIB objects
// of a sample in OID order, and the marks that follow a service's restarts
// and chassis changes.
#include <gtest/gtest.h>

#include <cstring>

#include "if_mib_view.h"

namespace tallix::snmp {
namespace {

void store_be64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v);
    v >>= 8;
  }
}

TEST(ColumnCounters, EachColumnSumsItsSlotsOnly) {
  uint8_t rec[TALLIX_RECORD_LEN];
  std::memset(rec, 0, sizeof rec);
  // Slot n holds 1000 + n, so every slot that leaks into a column shows.
  for (unsigned n = 0; n < 32; ++n) store_be64(rec + TALLIX_REC_COUNTER_OFF + 8 * n, 1000 + n);
  ColumnCounters c = column_counters(rec);
  struct Case {
    int column;
    uint64_t want;
  } cases[] = {
      {TALLIX_IFMIB_IN_OCTETS, 1000 + 1028},      {TALLIX_IFMIB_IN_UCAST_PKTS, 1011 + 1029},
      {TALLIX_IFMIB_IN_MCAST_PKTS, 1013},         {TALLIX_IFMIB_OUT_OCTETS, 1014 + 1030},
      {TALLIX_IFMIB_OUT_UCAST_PKTS, 1025 + 1031}, {TALLIX_IFMIB_OUT_MCAST_PKTS, 1027},
  };
  for (const Case& k : cases) EXPECT_EQ(c[static_cast<size_t>(k.column)], k.want) << "column " << k.column;
  EXPECT_EQ(tallix_ifmib_counter_slots(TALLIX_IFMIB_COUNTER_COUNT), 0u);
}

TEST(ColumnCounters, SumWrapsModulo64Bits) {
  uint8_t rec[TALLIX_RECORD_LEN];
  std::memset(rec, 0, sizeof rec);
  store_be64(rec + TALLIX_REC_COUNTER_OFF + 8 * 0, UINT64_MAX);
  store_be64(rec + TALLIX_REC_COUNTER_OFF + 8 * 28, 5);
  EXPECT_EQ(column_counters(rec)[TALLIX_IFMIB_IN_OCTETS], 4u);
}

PortSample port(uint32_t if_index, uint8_t type, const char* name, uint64_t speed, uint64_t base) {
  PortSample p;
  p.if_index = if_index;
  p.type = type;
  p.name = name;
  p.speed_bps = speed;
  for (size_t c = 0; c < p.counters.size(); ++c) p.counters[c] = base + c;
  return p;
}

Sample three_ports() {
  Sample s;
  s.ports.push_back(port(0x1A010001, 0x1A, "Ethernet1/1", 10000000000ull, (1ull << 32) + 7));
  s.ports.push_back(port(0x1A010030, 0x1A, "Ethernet1/48", 1000000000ull, 100));
  s.ports.push_back(port(0x22000007, 0x22, "port-channel7", 20000000000ull, (5ull << 40) + 3));
  s.service_ns = 5'000'000'000ull;
  return s;
}

Oid ift(uint32_t column, uint32_t row) { return {1, 3, 6, 1, 2, 1, 2, 2, 1, column, row}; }
Oid ifx(uint32_t column, uint32_t row) { return {1, 3, 6, 1, 2, 1, 31, 1, 1, 1, column, row}; }

TEST(IfMibView, ServesEveryColumnOfEveryPort) {
  IfMibMarks marks{1234, 56, 56};
  IfMibView view(three_ports(), marks);
  using T = MibValue::Type;
  struct Case {
    Oid oid;
    T type;
    uint64_t number;
    const char* text;
  } cases[] = {
      {{1, 3, 6, 1, 2, 1, 2, 1, 0}, T::kInteger, 3, nullptr},
      {ift(1, 3), T::kInteger, 3, nullptr},  // dense ifIndex in if_index order
      {ift(2, 2), T::kOctets, 0, "Ethernet1/48"},
      {ift(3, 1), T::kInteger, 6, nullptr},  // ethernetCsmacd
      {ift(3, 3), T::kInteger, 161, nullptr},  // ieee8023adLag
      {ift(5, 1), T::kGauge32, 4294967295u, nullptr},  // 10 Gb/s saturates
      {ift(5, 2), T::kGauge32, 1000000000u, nullptr},
      {ift(7, 2), T::kInteger, 1, nullptr},
      {ift(8, 3), T::kInteger, 1, nullptr},
      {ift(10, 1), T::kCounter32, 7, nullptr},  // 2^32 + 7 wraps to 7
      {ift(11, 1), T::kCounter32, 8, nullptr},
      {ift(16, 3), T::kCounter32, 6, nullptr},  // 5 * 2^40 + 3 + 3
      {ift(17, 2), T::kCounter32, 104, nullptr},
      {ifx(1, 3), T::kOctets, 0, "port-channel7"},
      {ifx(2, 1), T::kCounter32, 9, nullptr},
      {ifx(4, 2), T::kCounter32, 105, nullptr},
      {ifx(6, 1), T::kCounter64, (1ull << 32) + 7, nullptr},
      {ifx(7, 3), T::kCounter64, (5ull << 40) + 4, nullptr},
      {ifx(8, 1), T::kCounter64, (1ull << 32) + 9, nullptr},
      {ifx(10, 3), T::kCounter64, (5ull << 40) + 6, nullptr},
      {ifx(11, 2), T::kCounter64, 104, nullptr},
      {ifx(12, 2), T::kCounter64, 105, nullptr},
      {ifx(15, 3), T::kGauge32, 20000, nullptr},  // Mb/s
      {ifx(18, 1), T::kOctets, 0, ""},
      {ifx(19, 2), T::kTimeTicks, 56, nullptr},
      {{1, 3, 6, 1, 2, 1, 31, 1, 5, 0}, T::kTimeTicks, 1234, nullptr},
  };
  for (const Case& c : cases) {
    const MibEntry* e = view.find(c.oid);
    ASSERT_NE(e, nullptr) << oid_text(c.oid);
    EXPECT_EQ(e->value.type, c.type) << oid_text(c.oid);
    if (c.text != nullptr) {
      EXPECT_EQ(e->value.octets, c.text) << oid_text(c.oid);
    } else {
      EXPECT_EQ(e->value.number, c.number) << oid_text(c.oid);
    }
  }
  // Rows past the chassis, columns the agent does not serve, partial OIDs.
  for (const Oid& absent : {ift(1, 4), ift(1, 0), ift(4, 1), ifx(3, 1), Oid{1, 3, 6, 1, 2, 1, 2, 1}, Oid{}}) {
    EXPECT_EQ(view.find(absent), nullptr) << oid_text(absent);
  }
}

TEST(IfMibView, GetNextWalksInOidOrderAcrossColumnsAndSubtrees) {
  IfMibView view(three_ports(), IfMibMarks{});
  // From the root of interfaces to the end, each step strictly after the last.
  Oid at = kInterfacesOid;
  size_t steps = 0;
  std::vector<Oid> seen;
  while (const MibEntry* e = view.next_after(at)) {
    ASSERT_LT(at, e->oid);
    at = e->oid;
    seen.push_back(at);
    ASSERT_LT(++steps, 1000u);
  }
  EXPECT_EQ(seen.size(), view.entries().size());
  EXPECT_EQ(seen.front(), (Oid{1, 3, 6, 1, 2, 1, 2, 1, 0}));
  EXPECT_EQ(seen.back(), (Oid{1, 3, 6, 1, 2, 1, 31, 1, 5, 0}));
  // The last row of a column continues with the first row of the next.
  const MibEntry* e = view.next_after(ift(3, 3));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->oid, ift(5, 1));
  // An OID between two rows, or inside a row's instance, lands on the next.
  e = view.next_after({1, 3, 6, 1, 2, 1, 2, 2, 1, 10, 1, 9});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->oid, ift(10, 2));
  EXPECT_EQ(view.next_after({1, 3, 6, 1, 2, 1, 31, 1, 5, 0}), nullptr);
}

TEST(IfMibView, NoSampleServesNoInstances) {
  IfMibView empty;
  EXPECT_EQ(empty.find({1, 3, 6, 1, 2, 1, 2, 1, 0}), nullptr);
  EXPECT_EQ(empty.next_after(kInterfacesOid), nullptr);
}

TEST(MarkTracker, DiscontinuityMovesOnlyWhenTheServiceRestarted) {
  const uint32_t now = 100000;  // agent uptime 1000 s
  struct Case {
    const char* what;
    uint64_t next_ns;  // service clock of the second sample
    uint64_t counter_delta;  // added to every counter (wraps for "down")
    bool after_outage;
    bool moves;
  } cases[] = {
      {"clock and counters move on", 6'000'000'000ull, 10, false, false},
      {"clock went back", 1'000'000'000ull, 10, false, true},
      {"a counter went down", 6'000'000'000ull, static_cast<uint64_t>(-1), false, true},
      {"outage, start within a second", 6'000'000'000ull, 10, true, false},
      {"outage, service started anew later", 300'000'000'000ull, 10, true, true},
  };
  for (const Case& c : cases) {
    MarkTracker t;
    Sample first = three_ports();
    EXPECT_EQ(t.observe(first, now).counter_discontinuity, now - 500u) << c.what;  // started 5 s ago
    Sample next = three_ports();
    next.service_ns = c.next_ns;
    for (PortSample& p : next.ports) {
      for (uint64_t& v : p.counters) v += c.counter_delta;
    }
    uint32_t later = now + 100;  // one second on
    const IfMibMarks& m = t.observe(next, later, c.after_outage);
    uint32_t want = c.moves ? later - static_cast<uint32_t>(c.next_ns / 10'000'000) : now - 500u;
    EXPECT_EQ(m.counter_discontinuity, want) << c.what;
    EXPECT_EQ(m.table_last_change, 0u) << c.what;
  }
}

TEST(MarkTracker, TableLastChangeFollowsThePortSet) {
  MarkTracker t;
  EXPECT_EQ(t.observe(three_ports(), 50).table_last_change, 0u);
  EXPECT_EQ(t.observe(three_ports(), 60).table_last_change, 0u);
  Sample renamed = three_ports();
  renamed.ports[1].name = "Ethernet1/47";
  EXPECT_EQ(t.observe(renamed, 70).table_last_change, 70u);
  Sample fewer = renamed;
  fewer.ports.pop_back();
  EXPECT_EQ(t.observe(fewer, 80).table_last_change, 80u);
  EXPECT_EQ(t.observe(fewer, 90).table_last_change, 80u);
}

TEST(MarkTracker, AMasterRestartStartsANewTimeline) {
  MarkTracker t;
  Sample s = three_ports();  // the service has run 5 s
  t.observe(s, 100000);
  Sample fewer = s;
  fewer.ports.pop_back();
  EXPECT_EQ(t.observe(fewer, 100100).table_last_change, 100100u);
  // snmpd restarted: its sysUpTime is 2 s; the service started before that
  // and the port set changed before that.
  const IfMibMarks& m = t.observe(fewer, 200);
  EXPECT_EQ(m.counter_discontinuity, 0u);
  EXPECT_EQ(m.table_last_change, 0u);
  EXPECT_EQ(t.observe(s, 300).table_last_change, 300u);
  // Ports that differ across a restart changed when the new timeline saw it.
  EXPECT_EQ(t.observe(fewer, 50).table_last_change, 50u);
}

TEST(MarkTracker, ServiceStartedBeforeTheAgentIsTimeZero) {
  MarkTracker t;
  Sample s = three_ports();
  s.service_ns = 3600'000'000'000ull;  // an hour, the agent up for ten seconds
  EXPECT_EQ(t.observe(s, 1000).counter_discontinuity, 0u);
}

}  // namespace
}  // namespace tallix::snmp
