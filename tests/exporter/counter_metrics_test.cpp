// Counter records to metric families: which record field every series
// reads, which view feeds what (SNMP view the counters, operator view the
// last-cleared times), the ports' info and speed, the service's start as the
// counters' creation time, and which records are left out.
#include <gtest/gtest.h>

#include "counter_metrics.h"
#include "messages.h"
#include "metrics_lookup.h"
#include "service_start.h"
#include "tallix/constants.h"
#include "tallix/records.h"
#include "tallix_platform/ifidx.h"
#include "wire/messages.h"

using namespace tallix::exporter;
using namespace tallix::exporter::test;
using tallix::test::Bytes;
using tallix::test::Record;
namespace rec = tallix::wire::rec;

namespace {

// The top byte of an index is the interface type and matches the third value of the port's entry
// in kPorts: 0x22000007 has type 0x22.
constexpr uint32_t kEth1 = 0x1A010001, kEth2 = 0x1A010002, kPo7 = 0x22000007;

const std::vector<PortLabel> kPorts = {{kEth1, "Ethernet1/1", 0x1A, 10'000'000'000ull, "to spine1 e49"},
                                       {kEth2, "Ethernet1/2", 0x1A, 100'000'000'000ull, ""},
                                       {kPo7, "port-channel7", 0x22, 0, "uplinks"}};

// Records are read in place, so the tests keep their bytes alive.
struct Records {
  std::vector<Bytes> bytes;
  // Stores a copy of the record's bytes and returns the object itself, so calls can be chained.
  Records& add(const Record& r) {
    bytes.push_back(r.bytes());
    return *this;
  }
  // The views point into `bytes` and own nothing. Take them after the last add(), and use them
  // only while this object lives.
  std::vector<RecordRef> views() const {
    std::vector<RecordRef> v;
    for (const Bytes& b : bytes) v.push_back(b.data());
    return v;
  }
};

// The families of SNMP-view records `r`, with operator-view records `op`
// (by default the same records) and the service's start `created`.
std::vector<Family> interface_families(const Records& r, size_t* skipped = nullptr,
                                       const Records* op = nullptr,
                                       std::optional<std::string> created = std::nullopt) {
  std::vector<Family> out;
  size_t s = 0;
  append_interface_families(kPorts, RecordViews{r.views(), (op ? op : &r)->views()}, created, &out, &s);
  if (skipped) *skipped = s;
  return out;
}

// Works like interface_families but takes no port list: a VLAN is labelled with the id from its
// record's key, so there is no table of known VLANs to check it against.
std::vector<Family> vlan_families(const Records& r, size_t* skipped = nullptr, const Records* op = nullptr,
                                  std::optional<std::string> created = std::nullopt) {
  std::vector<Family> out;
  size_t s = 0;
  append_vlan_families(RecordViews{r.views(), (op ? op : &r)->views()}, created, &out, &s);
  if (skipped) *skipped = s;
  return out;
}

// Slot n of the record holds 1000 + n, so a series' value names its slot.
struct IntfSlotCase {
  const char* direction;
  const char* kind;
  // In every row the packets slot directly follows the bytes slot, so a swapped pair shows up as a
  // value that is off by one.
  int bytes_slot;  // the slot's position in the interface view of the record
  int packets_slot;
};

// The interface view, as the record layout lists it: inbound routed, IPv4
// unicast, IPv4 multicast, IPv6 unicast, IPv6 multicast, unicast,
// multicast (slots 0-13), the same outbound (14-27), then MPLS unicast bytes
// in, packets in, bytes out, packets out (28-31).
const IntfSlotCase kIntfSlots[] = {
    {"in", "routed", 0, 1},          {"in", "ipv4_unicast", 2, 3},
    {"in", "ipv4_multicast", 4, 5},  {"in", "ipv6_unicast", 6, 7},
    {"in", "ipv6_multicast", 8, 9},  {"in", "unicast", 10, 11},
    {"in", "multicast", 12, 13},     {"out", "routed", 14, 15},
    {"out", "ipv4_unicast", 16, 17}, {"out", "ipv4_multicast", 18, 19},
    {"out", "ipv6_unicast", 20, 21}, {"out", "ipv6_multicast", 22, 23},
    {"out", "unicast", 24, 25},      {"out", "multicast", 26, 27},
    {"in", "mpls_unicast", 28, 29},  {"out", "mpls_unicast", 30, 31},
};

}  // namespace

TEST(InterfaceMetrics, EveryCounterSlotIsOneSeriesWithItsDirectionAndKind) {
  Records r;
  r.add(Record().key(TALLIX_KEY_INTF, kEth2).counters_from(1000));
  auto fams = interface_families(r);
  const Labels port = {{"interface", "Ethernet1/2"}, {"if_index", "0x1a010002"}};
  for (const IntfSlotCase& c : kIntfSlots) {
    Labels want = port;
    want.emplace_back("direction", c.direction);
    want.emplace_back("kind", c.kind);
    EXPECT_EQ(value_of(fams, "tallix_interface_bytes", want), std::to_string(1000 + c.bytes_slot))
        << c.direction << " " << c.kind;
    EXPECT_EQ(value_of(fams, "tallix_interface_packets", want), std::to_string(1000 + c.packets_slot))
        << c.direction << " " << c.kind;
  }
  // Nothing else: 16 series per family, all of one port.
  EXPECT_EQ(find_family(fams, "tallix_interface_bytes")->size(), 16u);
  EXPECT_EQ(find_family(fams, "tallix_interface_packets")->size(), 16u);
  EXPECT_EQ(find_family(fams, "tallix_interface_bytes")->type, MetricType::kCounter);
}

TEST(InterfaceMetrics, FullWidthCountersKeepEveryBit) {
  Records r;
  r.add(Record()
            .key(TALLIX_KEY_INTF, kEth1)
            .counter(rec::kL3RoutedBytesIn, 0xFFFFFFFFFFFFFFFFull)
            .counter(rec::kMplsUcastPacketsOut, 0x0102030405060708ull));
  auto fams = interface_families(r);
  EXPECT_EQ(value_of(fams, "tallix_interface_bytes", {{"direction", "in"}, {"kind", "routed"}}),
            "18446744073709551615");
  EXPECT_EQ(value_of(fams, "tallix_interface_packets", {{"direction", "out"}, {"kind", "mpls_unicast"}}),
            "72623859790382856");
}

TEST(InterfaceMetrics, AveragesAndSampleIntervalsAreGaugesPerSamplingSlot) {
  Record record;
  record.key(TALLIX_KEY_INTF, kPo7);
  const size_t arrays[] = {rec::kAvgL3BytesInOff,    rec::kAvgL3PacketsInOff,   rec::kAvgL3BytesOutOff,
                           rec::kAvgL3PacketsOutOff, rec::kAvgMplsBytesInOff,   rec::kAvgMplsPacketsInOff,
                           rec::kAvgMplsBytesOutOff, rec::kAvgMplsPacketsOutOff};
  for (size_t a = 0; a < 8; ++a)
    for (size_t k = 0; k < 3; ++k) record.average(arrays[a], k, 100 * (a + 1) + k);
  for (size_t k = 0; k < 3; ++k) record.sample_rate(k, static_cast<uint32_t>(7 + k));
  Records r;
  r.add(record);
  auto fams = interface_families(r);

  struct AvgCase {
    const char* family;
    const char* direction;
    const char* kind;
    int array;  // 1-based position among the eight averages arrays
  };
  const AvgCase cases[] = {
      {"tallix_interface_average_bytes", "in", "l3", 1},
      {"tallix_interface_average_packets", "in", "l3", 2},
      {"tallix_interface_average_bytes", "out", "l3", 3},
      {"tallix_interface_average_packets", "out", "l3", 4},
      {"tallix_interface_average_bytes", "in", "mpls", 5},
      {"tallix_interface_average_packets", "in", "mpls", 6},
      {"tallix_interface_average_bytes", "out", "mpls", 7},
      {"tallix_interface_average_packets", "out", "mpls", 8},
  };
  for (const AvgCase& c : cases) {
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(value_of(fams, c.family,
                         {{"interface", "port-channel7"},
                          {"direction", c.direction},
                          {"kind", c.kind},
                          {"sampling_slot", std::to_string(k)}}),
                std::to_string(100 * c.array + k))
          << c.family << " " << c.direction << " " << c.kind << " " << k;
    }
  }
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(
        value_of(fams, "tallix_interface_sample_interval_seconds", {{"sampling_slot", std::to_string(k)}}),
        std::to_string(7 + k));
  EXPECT_EQ(find_family(fams, "tallix_interface_average_bytes")->type, MetricType::kGauge);
}

struct ClearCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases.
  const char* name;
  int32_t sec;
  uint32_t nsec;
  // The text expected for the last-cleared series. An empty optional means that the port must have
  // no such series at all.
  std::optional<std::string> created;
};
void PrintTo(const ClearCase& c, std::ostream* os) { *os << c.name; }

class LastCleared : public ::testing::TestWithParam<ClearCase> {};

// Each case puts its clear time on the first port and none on the second, which shows that a time
// is never carried over from one port to another.
TEST_P(LastCleared, IsAGaugeOfTheOperatorViewWhenValid) {
  const ClearCase& c = GetParam();
  Records r;
  r.add(Record().key(TALLIX_KEY_INTF, kEth1).counters_from(5).last_cleared(c.sec, c.nsec));
  r.add(Record().key(TALLIX_KEY_INTF, kEth2).counters_from(5));  // never cleared
  auto fams = interface_families(r);
  EXPECT_EQ(value_of(fams, "tallix_interface_last_cleared_timestamp_seconds", {{"interface", "Ethernet1/1"}}),
            c.created.value_or("<none>"));
  EXPECT_EQ(value_of(fams, "tallix_interface_last_cleared_timestamp_seconds", {{"interface", "Ethernet1/2"}}),
            "<none>");
}

INSTANTIATE_TEST_SUITE_P(
    Times, LastCleared,
    ::testing::Values(ClearCase{"cleared", 1766440000, 123, "1766440000.000000123"},
                      ClearCase{"largest_nsec", 1766440000, 999999999, "1766440000.999999999"},
                      ClearCase{"nsec_only", 0, 5, "0.000000005"}, ClearCase{"never", 0, 0, std::nullopt},
                      ClearCase{"nsec_out_of_range", 1766440000, 1000000000, std::nullopt},
                      ClearCase{"negative_seconds", -5, 0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(InterfaceMetrics, RecordsNotFoundUnknownOrRepeatedAreLeftOutAndCounted) {
  Records r;
  r.add(Record().key(TALLIX_KEY_INTF, kEth1).counters_from(10));
  r.add(Record().key(TALLIX_KEY_INTF, kEth2).counters_from(20).result(0x418D0003));  // service: not found
  r.add(Record().key(TALLIX_KEY_INTF, 0x1A0100FF).counters_from(30));  // not a chassis port
  r.add(Record().key(TALLIX_KEY_INTF, kEth1).counters_from(40));  // repeated
  r.add(Record().key(TALLIX_KEY_INTF, kPo7).counters_from(50));
  size_t skipped = 0;
  auto fams = interface_families(r, &skipped);
  EXPECT_EQ(skipped, 3u);
  const Labels routed_in = {{"direction", "in"}, {"kind", "routed"}};
  auto series = find_series(fams, "tallix_interface_bytes", routed_in);
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].labels[0].second, "Ethernet1/1");
  EXPECT_EQ(series[0].value, "10");  // the first record of a repeated port wins
  EXPECT_EQ(series[1].labels[0].second, "port-channel7");
  EXPECT_EQ(series[1].labels[1].second, "0x22000007");
}

TEST(VlanMetrics, EveryVlanSlotIsOneSeriesOfTheVlanView) {
  Records r;
  r.add(Record().key(TALLIX_KEY_VLAN, 100).counters_from(2000).last_cleared(1766440001, 0));
  auto fams = vlan_families(r, nullptr, nullptr, "1766000000.000000000");
  struct Case {
    const char* family;
    Labels labels;
    int slot;
  };
  // The VLAN view: L2 unicast, multicast, broadcast, unknown octets and
  // packets (slots 8-15), L3 routed in/out (16-19), L3 multicast in/out
  // (20-23), L3 unicast in/out (24-27).
  const Case cases[] = {
      {"tallix_vlan_l2_bytes", {{"kind", "unicast"}}, 8},
      {"tallix_vlan_l2_packets", {{"kind", "unicast"}}, 9},
      {"tallix_vlan_l2_bytes", {{"kind", "multicast"}}, 10},
      {"tallix_vlan_l2_packets", {{"kind", "multicast"}}, 11},
      {"tallix_vlan_l2_bytes", {{"kind", "broadcast"}}, 12},
      {"tallix_vlan_l2_packets", {{"kind", "broadcast"}}, 13},
      {"tallix_vlan_l2_bytes", {{"kind", "unknown"}}, 14},
      {"tallix_vlan_l2_packets", {{"kind", "unknown"}}, 15},
      {"tallix_vlan_l3_bytes", {{"direction", "in"}, {"kind", "routed"}}, 16},
      {"tallix_vlan_l3_packets", {{"direction", "in"}, {"kind", "routed"}}, 17},
      {"tallix_vlan_l3_bytes", {{"direction", "out"}, {"kind", "routed"}}, 18},
      {"tallix_vlan_l3_packets", {{"direction", "out"}, {"kind", "routed"}}, 19},
      {"tallix_vlan_l3_bytes", {{"direction", "in"}, {"kind", "multicast"}}, 20},
      {"tallix_vlan_l3_packets", {{"direction", "in"}, {"kind", "multicast"}}, 21},
      {"tallix_vlan_l3_bytes", {{"direction", "out"}, {"kind", "multicast"}}, 22},
      {"tallix_vlan_l3_packets", {{"direction", "out"}, {"kind", "multicast"}}, 23},
      {"tallix_vlan_l3_bytes", {{"direction", "in"}, {"kind", "unicast"}}, 24},
      {"tallix_vlan_l3_packets", {{"direction", "in"}, {"kind", "unicast"}}, 25},
      {"tallix_vlan_l3_bytes", {{"direction", "out"}, {"kind", "unicast"}}, 26},
      {"tallix_vlan_l3_packets", {{"direction", "out"}, {"kind", "unicast"}}, 27},
  };
  size_t total = 0;
  for (const Case& c : cases) {
    Labels want = c.labels;
    want.emplace_back("vlan", "100");
    EXPECT_EQ(value_of(fams, c.family, want), std::to_string(2000 + c.slot))
        << c.family << " slot " << c.slot;
    for (const Series& s : find_series(fams, c.family, want)) EXPECT_EQ(s.created, "1766000000.000000000");
  }
  for (const char* f :
       {"tallix_vlan_l2_bytes", "tallix_vlan_l2_packets", "tallix_vlan_l3_bytes", "tallix_vlan_l3_packets"})
    total += find_family(fams, f)->size();
  EXPECT_EQ(total, 20u);  // slots 0-7 and 28-31 mean nothing for a VLAN
  EXPECT_EQ(value_of(fams, "tallix_vlan_last_cleared_timestamp_seconds", {{"vlan", "100"}}),
            "1766440001.000000000");
}

TEST(VlanMetrics, VlansTheServiceDoesNotKnowOrRepeatsAreLeftOut) {
  Records r;
  r.add(Record().key(TALLIX_KEY_VLAN, 10).counters_from(1));
  r.add(Record().key(TALLIX_KEY_VLAN, 11).counters_from(1).result(0x418D0001));
  r.add(Record().key(TALLIX_KEY_VLAN, 10).counters_from(9));
  r.add(Record().key(TALLIX_KEY_VLAN, 4094).counters_from(1));
  size_t skipped = 0;
  auto fams = vlan_families(r, &skipped);
  EXPECT_EQ(skipped, 2u);
  auto series = find_series(fams, "tallix_vlan_l2_bytes", {{"kind", "unicast"}});
  ASSERT_EQ(series.size(), 2u);
  EXPECT_EQ(series[0].labels[0], (std::pair<std::string, std::string>("vlan", "10")));
  EXPECT_EQ(series[0].value, "9");
  EXPECT_EQ(series[1].labels[0], (std::pair<std::string, std::string>("vlan", "4094")));
}

// An operator's clear shows only in the operator view: the counters and
// their creation time come from the SNMP view and the service's start.
TEST(ViewMetrics, CountersComeFromTheSnmpViewAndLastClearedFromTheOperatorView) {
  Records snmp, op;
  snmp.add(Record().key(TALLIX_KEY_INTF, kEth1).counters_from(5000));
  snmp.add(Record().key(TALLIX_KEY_INTF, kEth2).counters_from(6000));
  op.add(Record().key(TALLIX_KEY_INTF, kEth1).counters_from(5).last_cleared(1766440000, 7));
  op.add(
      Record().key(TALLIX_KEY_INTF, 0x1A0100FF).counters_from(5).last_cleared(1766440000, 8));  // not a port
  size_t skipped = 0;
  auto fams = interface_families(snmp, &skipped, &op, "1766000000.000000001");
  EXPECT_EQ(skipped, 0u);  // only SNMP-view records count
  EXPECT_EQ(value_of(fams, "tallix_interface_bytes",
                     {{"interface", "Ethernet1/1"}, {"direction", "in"}, {"kind", "routed"}}),
            "5000");
  for (const char* name : {"tallix_interface_bytes", "tallix_interface_packets"})
    for (const Series& s : find_series(fams, name, {})) EXPECT_EQ(s.created, "1766000000.000000001");
  EXPECT_EQ(find_family(fams, "tallix_interface_last_cleared_timestamp_seconds")->size(), 1u);
  EXPECT_EQ(value_of(fams, "tallix_interface_last_cleared_timestamp_seconds", {{"interface", "Ethernet1/1"}}),
            "1766440000.000000007");

  Records vsnmp, vop;
  vsnmp.add(Record().key(TALLIX_KEY_VLAN, 10).counters_from(7000));
  vop.add(Record().key(TALLIX_KEY_VLAN, 10).counters_from(1).last_cleared(1766440002, 0));
  auto vfams = vlan_families(vsnmp, nullptr, &vop);
  EXPECT_EQ(value_of(vfams, "tallix_vlan_l2_bytes", {{"vlan", "10"}, {"kind", "unicast"}}), "7008");
  EXPECT_EQ(find_series(vfams, "tallix_vlan_l2_bytes", {})[0].created, std::nullopt);  // start not known
  EXPECT_EQ(value_of(vfams, "tallix_vlan_last_cleared_timestamp_seconds", {{"vlan", "10"}}),
            "1766440002.000000000");
}

TEST(PortMetrics, EveryPortHasAnInfoSeriesAndKnownSpeedsInBytes) {
  std::vector<Family> fams;
  std::vector<PortLabel> ports = kPorts;
  ports.push_back(PortLabel{0x05000001, "odd1", 0x05, 8, "a \"quoted\" \\ label"});
  append_port_families(ports, &fams);
  struct Case {
    const char* name;
    const char* kind;
    const char* speed;
    const char* description;
  };
  const Case cases[] = {{"Ethernet1/1", "ethernet", "1250000000", "to spine1 e49"},
                        {"Ethernet1/2", "ethernet", "12500000000", ""},
                        {"port-channel7", "port_channel", "<none>", "uplinks"},  // speed not known
                        {"odd1", "type_0x05", "1", "a \"quoted\" \\ label"}};
  for (const Case& c : cases) {
    EXPECT_EQ(value_of(fams, "tallix_interface_info",
                       {{"interface", c.name}, {"kind", c.kind}, {"description", c.description}}),
              "1")
        << c.name;
    EXPECT_EQ(value_of(fams, "tallix_interface_speed_bytes", {{"interface", c.name}}), c.speed) << c.name;
  }
  EXPECT_EQ(
      value_of(fams, "tallix_interface_info", {{"interface", "port-channel7"}, {"if_index", "0x22000007"}}),
      "1");
  EXPECT_EQ(find_family(fams, "tallix_interface_info")->size(), 4u);
}

TEST(ServiceStartTime, IsTheWallTimeLessTheServiceTimeKeptUntilTheServiceRestarts) {
  using namespace std::chrono;
  auto at = [](int64_t sec) { return system_clock::time_point(seconds(sec)); };
  constexpr uint64_t kSec = 1'000'000'000;
  ServiceStart start;
  EXPECT_EQ(start.observe(std::nullopt, 0, at(1000)), std::nullopt);
  struct Step {
    std::optional<uint64_t> service_ns;
    uint64_t run;
    int64_t wall;
    const char* start;
  };
  const Step steps[] = {
      {10 * kSec, 7, 1000, "990.000000000"},
      {20 * kSec + 5, 7, 1011, "990.000000000"},  // a scrape's latency does not move it
      {std::nullopt, 0, 1012, "990.000000000"},
      {2 * kSec, 7, 1500, "1498.000000000"},  // the service time went back: a restart
      {5000 * kSec, 7, 1600, "1498.000000000"},  // a clock advanced by hand
      {5100 * kSec, 8, 6000, "900.000000000"},  // another run, its clock further on still
  };
  for (const Step& s : steps) EXPECT_EQ(start.observe(s.service_ns, s.run, at(s.wall)), s.start) << s.wall;
  ServiceStart ahead;
  EXPECT_EQ(ahead.observe(5000 * kSec, 1, at(1000)), "0.000000000");  // never before the epoch
}

TEST(CounterListRecords, OnlyRecordsTheListHoldsAreRead) {
  // The list starts with a four-byte big-endian count, followed by records of 548 bytes each. The
  // count is only a claim, and the buffer's size has to limit what is read.
  Bytes list = {0, 0, 0, 3};  // says three records ...
  for (uint32_t id : {1u, 2u}) {
    Bytes b = Record().key(TALLIX_KEY_VLAN, id).bytes();
    list.insert(list.end(), b.begin(), b.end());
  }
  list.resize(list.size() + 547);  // ... but holds two and a byte short of a third
  auto records = list_records(list.data(), list.size());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1], list.data() + 4 + 548);
  EXPECT_EQ(tallix_record_key_id(records[1]), 2u);
  // Three bytes cannot even hold the count, and a null buffer of size zero must give an empty list
  // too.
  EXPECT_TRUE(list_records(list.data(), 3).empty());
  EXPECT_TRUE(list_records(nullptr, 0).empty());
}
