/*
 * Turns counter records and the port list into the metric families that Collector::scrape gathers.
 * The client library's descriptor tables decide which counter series exist: they are paired once
 * into (bytes, packets) lists, and a record's values are then read through those descriptors.
 * Interface and VLAN records both go through two passes, the operator view for last-cleared times
 * and then the SNMP view for values, sharing one set of seen keys that is emptied in between. Rows
 * collect in local families, which are moved to the caller's list at the end even when they hold
 * no rows.
 */
#include "counter_metrics.h"

#include <cstdio>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "collectors.h"
#include "tallix/if_mib_columns.h"
#include "tallix/records.h"
#include "tallix_platform/ifidx.h"

namespace tallix::exporter {

namespace {

// The counters of a record kind as (bytes, packets) pairs of one direction
// and traffic kind: in the record view every bytes counter is followed by its
// packets counter.
struct CounterPair {
  // Both point into the library's descriptor table. The static lists below keep them for the life
  // of the process, so that table must stay in place as long.
  const TallixCounterDesc* bytes;
  const TallixCounterDesc* packets;
};

// Only the bytes descriptor's family is compared; its neighbour is taken along unchecked, so the
// result rests on the table's alternating order. A name that matches nothing gives an empty list,
// and so no rows.
std::vector<CounterPair> counter_pairs(TallixRecordKind kind, const char* family_name) {
  size_t n = 0;
  const TallixCounterDesc* d = tallix_record_counters(kind, &n);
  std::vector<CounterPair> pairs;
  // Steps over whole pairs: with n = 5 it visits i = 0 and 2, and a last descriptor without a
  // partner is left out.
  for (size_t i = 0; i + 1 < n; i += 2)
    if (std::string_view(d[i].family) == family_name) pairs.push_back({&d[i], &d[i + 1]});
  return pairs;
}

// Interface series go out inbound first, then outbound, each in slot order.
const std::vector<CounterPair>& intf_pairs() {
  // Built on the first call and shared by all later ones; C++ makes this initialization happen
  // once even with concurrent callers.
  static const std::vector<CounterPair> pairs = [] {
    std::vector<CounterPair> all = counter_pairs(TALLIX_RECORD_INTF, "interface"), ordered;
    // One pass over the list per direction keeps the table's order within a direction. A pair with
    // any other direction would not be served.
    for (TallixDirection dir : {TALLIX_DIR_IN, TALLIX_DIR_OUT})
      for (const CounterPair& p : all)
        if (p.bytes->direction == dir) ordered.push_back(p);
    return ordered;
  }();
  return pairs;
}

// Unlike the interface pairs, the VLAN pairs stay in table order and are not regrouped by
// direction.
const std::vector<CounterPair>& vlan_l2_pairs() {
  static const std::vector<CounterPair> pairs = counter_pairs(TALLIX_RECORD_VLAN, "vlan_l2");
  return pairs;
}

const std::vector<CounterPair>& vlan_l3_pairs() {
  static const std::vector<CounterPair> pairs = counter_pairs(TALLIX_RECORD_VLAN, "vlan_l3");
  return pairs;
}

Family family(const char* name, MetricType type, const char* unit, const char* help, uint32_t collector,
              const std::optional<std::string>& created = std::nullopt) {
  Family f;
  f.name = name;
  f.type = type;
  f.unit = unit;
  f.help = help;
  f.collector = collector;
  // A gauge never gets a creation time, even if one is passed. With nullopt, a counter is served
  // without one too.
  if (type == MetricType::kCounter) f.created = created;
  return f;
}

// `base` with more labels after it.
LabelBlock with(const LabelBlock& base,
                std::initializer_list<std::pair<std::string_view, std::string_view>> more) {
  LabelBlock l = base;
  for (const auto& [k, v] : more) l.add(k, v);
  return l;
}

// Rows of `per_key` series for each of `keys` records, about `row_bytes` each.
void reserve_rows(std::initializer_list<Family*> fams, size_t keys, size_t per_key, size_t row_bytes) {
  // An estimate made before the rows are added: 100 records with 10 pairs at 80 bytes ask for
  // 80,000 in each family. append_all gives back what was not used.
  for (Family* f : fams) f->reserve(keys * per_key * row_bytes);
}

// Hands the families over, each holding no more than its rows.
void append_all(std::initializer_list<Family*> fams, std::vector<Family>* out) {
  // The families are moved from, so a caller must add its last row before this call. They land in
  // `out` in the order listed.
  for (Family* f : fams) {
    f->shrink();
    out->push_back(std::move(*f));
  }
}

}  // namespace

// The byte size goes to the library along with the list, both for the count and for each record,
// so the caller must pass the length the list really has.
std::vector<RecordRef> list_records(const uint8_t* list, size_t size) {
  std::vector<RecordRef> out;
  const auto* counters = reinterpret_cast<const CounterList*>(list);
  const uint32_t n = tallix_list_count(counters, size);
  out.reserve(n);
  for (uint32_t i = 0; i < n; ++i) out.push_back(tallix_list_record(counters, size, i));
  return out;
}

// Anything but TALLIX_CLEARED_AT gives nullopt, and the callers then write no row. A 0 instead
// would read as a clear in 1970.
std::optional<std::string> last_cleared(RecordRef record) {
  int32_t sec = 0;
  uint32_t nsec = 0;
  if (tallix_record_last_cleared(record, &sec, &nsec) != TALLIX_CLEARED_AT) return std::nullopt;
  return format_unix_time(static_cast<uint64_t>(sec), nsec);
}

// A type with no name here still gets a distinct label: 10 becomes "type_0x0a".
std::string port_kind_label(uint8_t type) {
  if (type == platform::kIfTypeEthernet) return "ethernet";
  if (type == platform::kIfTypePortChannel) return "port_channel";
  char buf[16];
  std::snprintf(buf, sizeof buf, "type_0x%02x", type);
  return buf;
}

// relabel_port_families calls this again and overwrites the first families of the scrape by
// position. Both families must therefore be appended on every call, in the same order, and before
// any others.
void append_port_families(const std::vector<PortLabel>& ports, std::vector<Family>* out) {
  Family info = family("tallix_interface_info", MetricType::kGauge, "",
                       "1 for every port of the chassis, with its name, if_index, kind and description.",
                       kInterfacesCollector);
  Family speed =
      family("tallix_interface_speed_bytes", MetricType::kGauge, "bytes",
             "The port's line rate in bytes per second; absent when not known.", kInterfacesCollector);
  for (const PortLabel& p : ports) {
    // Speed carries these two labels alone, so a changed description starts a new info series but
    // leaves the speed series as it was.
    LabelBlock base{{"interface", p.name}, {"if_index", if_index_label(p.if_index)}};
    info.add(with(base, {{"kind", port_kind_label(p.type)}, {"description", p.description}}), "1");
    // Bits to bytes: 10,000,000,000 bit/s is served as 1250000000. A speed of 0 means not known
    // and gets no row.
    if (p.speed_bps != 0) speed.add(base, format_u64(p.speed_bps / 8));
  }
  append_all({&info, &speed}, out);
}

// Padded to eight digits so that labels have one width: 26 becomes "0x0000001a". That takes 11
// bytes with the terminator.
std::string if_index_label(uint32_t if_index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", if_index);
  return buf;
}

// `skipped` is added to, not reset, and counts SNMP records only. Collector::scrape takes a count
// of 0 as the sign that the records match the port table, so a new reason to skip a record here
// also affects that check. With no ports, every SNMP record is skipped and the families go out
// empty.
void append_interface_families(const std::vector<PortLabel>& ports, const RecordViews& records,
                               const std::optional<std::string>& created, std::vector<Family>* out,
                               size_t* skipped, uint32_t collectors) {
  const bool counters = (collectors & kInterfacesCollector) != 0;
  const bool averages = (collectors & kAveragesCollector) != 0;
  Family bytes = family("tallix_interface_bytes", MetricType::kCounter, "bytes",
                        "Bytes an interface counted, by direction and traffic kind. Kinds overlap "
                        "(routed, unicast and the per-family kinds count the same traffic), so do not "
                        "sum over kind.",
                        kInterfacesCollector, created);
  Family packets = family("tallix_interface_packets", MetricType::kCounter, "packets",
                          "Packets an interface counted, by direction and traffic kind. Kinds overlap, "
                          "so do not sum over kind.",
                          kInterfacesCollector, created);
  Family traffic_bytes =
      family("tallix_interface_traffic_bytes", MetricType::kCounter, "bytes",
             "An interface's traffic in bytes as IF-MIB's ifHCInOctets and ifHCOutOctets count it: routed "
             "(IPv4 + IPv6) + MPLS. The shell's In bytes and Out bytes.",
             kInterfacesCollector, created);
  Family traffic_packets = family(
      "tallix_interface_traffic_packets", MetricType::kCounter, "packets",
      "An interface's traffic in packets as IF-MIB counts it: unicast + multicast + MPLS (ifHC*UcastPkts + "
      "ifHC*MulticastPkts). The shell's In pkts and Out pkts.",
      kInterfacesCollector, created);
  Family cleared = family("tallix_interface_last_cleared_timestamp_seconds", MetricType::kGauge, "seconds",
                          "When the interface's counters were last cleared, in Unix seconds; absent when "
                          "they never were.",
                          kInterfacesCollector);
  Family avg_bytes = family("tallix_interface_average_bytes", MetricType::kGauge, "bytes",
                            "The service's average bytes of an interface, per sampling slot, in the "
                            "service's own units.",
                            kAveragesCollector);
  Family avg_packets = family("tallix_interface_average_packets", MetricType::kGauge, "packets",
                              "The service's average packets of an interface, per sampling slot, in the "
                              "service's own units.",
                              kAveragesCollector);
  Family interval =
      family("tallix_interface_sample_interval_seconds", MetricType::kGauge, "seconds",
             "The sampling interval of each sampling slot of an interface, in seconds.", kAveragesCollector);
  size_t n_avg = 0;
  const TallixAverageDesc* avg = tallix_record_averages(TALLIX_RECORD_INTF, &n_avg);
  if (counters) reserve_rows({&bytes, &packets}, records.snmp.size(), intf_pairs().size(), 80);
  // Two descriptors make one row in each family per slot, hence n_avg / 2 times the number of
  // slots.
  if (averages)
    reserve_rows({&avg_bytes, &avg_packets}, records.snmp.size(), n_avg / 2 * TALLIX_SAMPLING_SLOTS, 90);

  // Holds pointers into `ports`, which must not change while the map is in use. If an if_index
  // occurs twice, emplace keeps the first port.
  std::unordered_map<uint32_t, const PortLabel*> by_index;
  for (const PortLabel& p : ports) by_index.emplace(p.if_index, &p);
  std::unordered_set<uint32_t> seen;

  // The operator view: last-cleared times of chassis ports, first record of
  // each if_index.
  const std::vector<RecordRef> none;
  // Both arms are const vectors with a name, so the loop runs over the view itself; a temporary in
  // place of `none` would make it copy the records.
  for (RecordRef r : counters ? records.op : none) {
    uint32_t if_index = tallix_record_key_id(r);
    // The insert comes last, so a failed record does not use up its if_index: a failed record for
    // 7 followed by a good one still serves the good one.
    if (tallix_record_result(r) != 0 || !by_index.contains(if_index) || !seen.insert(if_index).second)
      continue;
    // The contains() test above guarantees the entry; for a missing key, operator[] would insert a
    // null port.
    if (std::optional<std::string> t = last_cleared(r))
      cleared.add(LabelBlock{{"interface", by_index[if_index]->name}, {"if_index", if_index_label(if_index)}},
                  *t);
  }
  // The SNMP view brings the same if_indexes again; without this, the ports accepted above would
  // be skipped as repeats.
  seen.clear();

  for (RecordRef r : records.snmp) {
    uint32_t if_index = tallix_record_key_id(r);
    auto port = by_index.find(if_index);
    // Good records for 7, 7 and 9, with 9 not in the table, serve one port and add 2 to `skipped`.
    if (tallix_record_result(r) != 0 || port == by_index.end() || !seen.insert(if_index).second) {
      ++*skipped;
      continue;
    }
    const LabelBlock base{{"interface", port->second->name}, {"if_index", if_index_label(if_index)}};
    if (counters) {
      traffic_bytes.add(with(base, {{"direction", "in"}}),
                        format_u64(tallix_ifmib_counter(r, TALLIX_IFMIB_IN_OCTETS)));
      traffic_bytes.add(with(base, {{"direction", "out"}}),
                        format_u64(tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_OCTETS)));
      // IF-MIB counts unicast and multicast in separate columns, so they are summed here: 100
      // unicast and 20 multicast packets give 120.
      traffic_packets.add(with(base, {{"direction", "in"}}),
                          format_u64(tallix_ifmib_counter(r, TALLIX_IFMIB_IN_UCAST_PKTS) +
                                     tallix_ifmib_counter(r, TALLIX_IFMIB_IN_MCAST_PKTS)));
      traffic_packets.add(with(base, {{"direction", "out"}}),
                          format_u64(tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_UCAST_PKTS) +
                                     tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_MCAST_PKTS)));
      // Both rows take their labels from the bytes descriptor, which is right only while the two
      // halves of a pair agree in direction and kind.
      for (const CounterPair& c : intf_pairs()) {
        LabelBlock l =
            with(base, {{"direction", tallix_direction_name(c.bytes->direction)}, {"kind", c.bytes->kind}});
        bytes.add(l, format_u64(tallix_record_counter(r, c.bytes)));
        packets.add(l, format_u64(tallix_record_counter(r, c.packets)));
      }
    }
    // Leaves out the rest of the loop body, so work that belongs to the counters has to stand
    // above this line.
    if (!averages) continue;
    // The averages arrays come as (bytes, packets) pairs of one direction and kind.
    for (size_t i = 0; i + 1 < n_avg; i += 2) {
      for (uint32_t k = 0; k < TALLIX_SAMPLING_SLOTS; ++k) {
        const std::string slot = format_u64(k);
        LabelBlock l = with(base, {{"direction", tallix_direction_name(avg[i].direction)},
                                   {"kind", avg[i].kind},
                                   {"sampling_slot", slot}});
        avg_bytes.add(l, format_u64(tallix_record_average(r, &avg[i], k)));
        avg_packets.add(l, format_u64(tallix_record_average(r, &avg[i + 1], k)));
      }
    }
    // An interval belongs to a slot as a whole, so it is written once per slot, without direction
    // or kind.
    for (uint32_t k = 0; k < TALLIX_SAMPLING_SLOTS; ++k)
      interval.add(with(base, {{"sampling_slot", format_u64(k)}}),
                   format_u64(tallix_record_sample_rate(r, k)));
  }
  // The families of a collector that is off were created above too, but are dropped here instead
  // of being handed over.
  if (counters) append_all({&traffic_bytes, &traffic_packets, &bytes, &packets, &cleared}, out);
  if (averages) append_all({&avg_bytes, &avg_packets, &interval}, out);
}

// No table of known VLANs is consulted: a record's own id becomes the label, and only failed or
// repeated records are skipped. After a failed scrape this is called with empty views and appends
// five families without rows.
void append_vlan_families(const RecordViews& records, const std::optional<std::string>& created,
                          std::vector<Family>* out, size_t* skipped) {
  Family l2_bytes = family("tallix_vlan_l2_bytes", MetricType::kCounter, "bytes",
                           "Layer-2 bytes a VLAN counted, by traffic kind.", kVlansCollector, created);
  Family l2_packets = family("tallix_vlan_l2_packets", MetricType::kCounter, "packets",
                             "Layer-2 packets a VLAN counted, by traffic kind.", kVlansCollector, created);
  Family l3_bytes =
      family("tallix_vlan_l3_bytes", MetricType::kCounter, "bytes",
             "Layer-3 bytes a VLAN counted, by direction and traffic kind.", kVlansCollector, created);
  Family l3_packets =
      family("tallix_vlan_l3_packets", MetricType::kCounter, "packets",
             "Layer-3 packets a VLAN counted, by direction and traffic kind.", kVlansCollector, created);
  Family cleared = family("tallix_vlan_last_cleared_timestamp_seconds", MetricType::kGauge, "seconds",
                          "When the VLAN's counters were last cleared, in Unix seconds; absent when they "
                          "never were.",
                          kVlansCollector);
  reserve_rows({&l2_bytes, &l2_packets}, records.snmp.size(), vlan_l2_pairs().size(), 40);
  reserve_rows({&l3_bytes, &l3_packets}, records.snmp.size(), vlan_l3_pairs().size(), 55);
  std::unordered_set<uint32_t> seen;
  for (RecordRef r : records.op) {
    uint32_t vlan = tallix_record_key_id(r);
    // Records passed over here are not counted in `skipped`; that is left to the SNMP pass, so a
    // VLAN that failed in both views counts once.
    if (tallix_record_result(r) != 0 || !seen.insert(vlan).second) continue;
    if (std::optional<std::string> t = last_cleared(r))
      cleared.add(LabelBlock{{"vlan", format_u64(vlan)}}, *t);
  }
  seen.clear();
  for (RecordRef r : records.snmp) {
    uint32_t vlan = tallix_record_key_id(r);
    if (tallix_record_result(r) != 0 || !seen.insert(vlan).second) {
      ++*skipped;
      continue;
    }
    const LabelBlock base{{"vlan", format_u64(vlan)}};
    for (const CounterPair& c : vlan_l2_pairs()) {
      // Layer-2 rows have no direction label, so the kind alone must tell the pairs of "vlan_l2"
      // apart.
      LabelBlock l = with(base, {{"kind", c.bytes->kind}});
      l2_bytes.add(l, format_u64(tallix_record_counter(r, c.bytes)));
      l2_packets.add(l, format_u64(tallix_record_counter(r, c.packets)));
    }
    for (const CounterPair& c : vlan_l3_pairs()) {
      // Layer 3 is counted per direction, so a kind can occur once for each and needs both labels
      // to be unique.
      LabelBlock l =
          with(base, {{"direction", tallix_direction_name(c.bytes->direction)}, {"kind", c.bytes->kind}});
      l3_bytes.add(l, format_u64(tallix_record_counter(r, c.bytes)));
      l3_packets.add(l, format_u64(tallix_record_counter(r, c.packets)));
    }
  }
  append_all({&l2_bytes, &l2_packets, &l3_bytes, &l3_packets, &cleared}, out);
}

}  // namespace tallix::exporter
