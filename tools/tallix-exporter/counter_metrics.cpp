#include "counter_metrics.h"

#include <cstdio>
#include <unordered_map>
#include <unordered_set>

#include "tallix_platform/ifidx.h"
#include "wire/messages.h"

namespace tallix::exporter {

namespace rec = wire::rec;

namespace {

uint64_t u64_at(wire::ByteView r, size_t off) {
  uint64_t v = 0;
  r.u64(off, &v);  // records are whole 548-byte views: the read always fits
  return v;
}

uint32_t u32_at(wire::ByteView r, size_t off) {
  uint32_t v = 0;
  r.u32(off, &v);
  return v;
}

// A counter of the interface view: the pair of slots (bytes, packets) of one
// direction and traffic kind.
struct SlotPair {
  const char* direction;
  const char* kind;
  size_t bytes_slot;
  size_t packets_slot;
};

constexpr SlotPair kIntfCounters[] = {
    {"in", "routed", rec::kL3RoutedBytesIn, rec::kL3RoutedPacketsIn},
    {"in", "ipv4_unicast", rec::kL3Ipv4UcastBytesIn, rec::kL3Ipv4UcastPacketsIn},
    {"in", "ipv4_multicast", rec::kL3Ipv4McastBytesIn, rec::kL3Ipv4McastPacketsIn},
    {"in", "ipv6_unicast", rec::kL3Ipv6UcastBytesIn, rec::kL3Ipv6UcastPacketsIn},
    {"in", "ipv6_multicast", rec::kL3Ipv6McastBytesIn, rec::kL3Ipv6McastPacketsIn},
    {"in", "unicast", rec::kL3UcastBytesIn, rec::kL3UcastPacketsIn},
    {"in", "multicast", rec::kL3McastBytesIn, rec::kL3McastPacketsIn},
    {"in", "mpls_unicast", rec::kMplsUcastBytesIn, rec::kMplsUcastPacketsIn},
    {"out", "routed", rec::kL3RoutedBytesOut, rec::kL3RoutedPacketsOut},
    {"out", "ipv4_unicast", rec::kL3Ipv4UcastBytesOut, rec::kL3Ipv4UcastPacketsOut},
    {"out", "ipv4_multicast", rec::kL3Ipv4McastBytesOut, rec::kL3Ipv4McastPacketsOut},
    {"out", "ipv6_unicast", rec::kL3Ipv6UcastBytesOut, rec::kL3Ipv6UcastPacketsOut},
    {"out", "ipv6_multicast", rec::kL3Ipv6McastBytesOut, rec::kL3Ipv6McastPacketsOut},
    {"out", "unicast", rec::kL3UcastBytesOut, rec::kL3UcastPacketsOut},
    {"out", "multicast", rec::kL3McastBytesOut, rec::kL3McastPacketsOut},
    {"out", "mpls_unicast", rec::kMplsUcastBytesOut, rec::kMplsUcastPacketsOut},
};

// The averages arrays, one element per sampling slot.
struct AveragePair {
  const char* direction;
  const char* kind;
  size_t bytes_off;
  size_t packets_off;
};

constexpr AveragePair kIntfAverages[] = {
    {"in", "l3", rec::kAvgL3BytesInOff, rec::kAvgL3PacketsInOff},
    {"out", "l3", rec::kAvgL3BytesOutOff, rec::kAvgL3PacketsOutOff},
    {"in", "mpls", rec::kAvgMplsBytesInOff, rec::kAvgMplsPacketsInOff},
    {"out", "mpls", rec::kAvgMplsBytesOutOff, rec::kAvgMplsPacketsOutOff},
};

// VLAN view: layer-2 counters have no direction.
struct VlanL2Pair {
  const char* kind;
  size_t bytes_slot;
  size_t packets_slot;
};

constexpr VlanL2Pair kVlanL2Counters[] = {
    {"unicast", rec::kL2UcastOctets, rec::kL2UcastPackets},
    {"multicast", rec::kL2McastOctets, rec::kL2McastPackets},
    {"broadcast", rec::kL2BcastOctets, rec::kL2BcastPackets},
    {"unknown", rec::kL2UnknownOctets, rec::kL2UnknownPackets},
};

constexpr SlotPair kVlanL3Counters[] = {
    {"in", "routed", rec::kVlanL3RoutedOctetsIn, rec::kVlanL3RoutedPacketsIn},
    {"out", "routed", rec::kVlanL3RoutedOctetsOut, rec::kVlanL3RoutedPacketsOut},
    {"in", "multicast", rec::kVlanL3McastOctetsIn, rec::kVlanL3McastPacketsIn},
    {"out", "multicast", rec::kVlanL3McastOctetsOut, rec::kVlanL3McastPacketsOut},
    {"in", "unicast", rec::kVlanL3UcastOctetsIn, rec::kVlanL3UcastPacketsIn},
    {"out", "unicast", rec::kVlanL3UcastOctetsOut, rec::kVlanL3UcastPacketsOut},
};

Family family(const char* name, MetricType type, const char* unit, const char* help) {
  Family f;
  f.name = name;
  f.type = type;
  f.unit = unit;
  f.help = help;
  return f;
}

Labels with(const Labels& base, std::initializer_list<std::pair<const char*, std::string>> more) {
  Labels l = base;
  for (const auto& [k, v] : more) l.emplace_back(k, v);
  return l;
}

void add_counter(Family* f, Labels labels, uint64_t value, const std::optional<std::string>& created) {
  f->series.push_back(Series{std::move(labels), format_u64(value), created});
}

void add_gauge(Family* f, Labels labels, std::string value) {
  f->series.push_back(Series{std::move(labels), std::move(value), std::nullopt});
}

}  // namespace

std::vector<wire::ByteView> list_records(const uint8_t* list, size_t size) {
  std::vector<wire::ByteView> out;
  wire::ByteView view(list, size);
  uint32_t count = 0;
  if (!view.u32(0, &count)) return out;
  for (uint64_t i = 0; i < count; ++i) {
    uint64_t off = 0;
    if (!wire::sized(wire::list::kHeaderLen, rec::kLen, i, size, &off)) break;
    wire::ByteView r = view.sub(static_cast<size_t>(off), rec::kLen);
    if (r.size() != rec::kLen) break;
    out.push_back(r);
  }
  return out;
}

std::optional<std::string> last_cleared(wire::ByteView record) {
  uint32_t sec_bits = u32_at(record, rec::kLastClearedSecOff);
  uint32_t nsec = u32_at(record, rec::kLastClearedNsecOff);
  int32_t sec = static_cast<int32_t>(sec_bits);
  if ((sec == 0 && nsec == 0) || sec < 0 || nsec > rec::kMaxNsec) return std::nullopt;
  return format_unix_time(static_cast<uint64_t>(sec), nsec);
}

std::optional<uint64_t> sample_service_time_ns(wire::ByteView record) {
  uint32_t layout = u32_at(record, rec::kOpaqueOff);
  if (layout != 1) return std::nullopt;
  return u64_at(record, rec::kOpaqueOff + 8);
}

std::string port_kind_label(uint8_t type) {
  if (type == platform::kIfTypeEthernet) return "ethernet";
  if (type == platform::kIfTypePortChannel) return "port_channel";
  char buf[16];
  std::snprintf(buf, sizeof buf, "type_0x%02x", type);
  return buf;
}

void append_port_families(const std::vector<PortLabel>& ports, std::vector<Family>* out) {
  Family info = family("tallix_interface_info", MetricType::kGauge, "",
                       "1 for every port of the chassis, with its name, if_index and kind.");
  Family speed = family("tallix_interface_speed_bytes", MetricType::kGauge, "bytes",
                        "The port's line rate in bytes per second; absent when not known.");
  for (const PortLabel& p : ports) {
    Labels base = {{"interface", p.name}, {"if_index", if_index_label(p.if_index)}};
    add_gauge(&info, with(base, {{"kind", port_kind_label(p.type)}}), "1");
    if (p.speed_bps != 0) add_gauge(&speed, std::move(base), format_u64(p.speed_bps / 8));
  }
  out->push_back(std::move(info));
  out->push_back(std::move(speed));
}

std::string if_index_label(uint32_t if_index) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08x", if_index);
  return buf;
}

void append_interface_families(const std::vector<PortLabel>& ports, const RecordViews& records,
                               const std::optional<std::string>& created, std::vector<Family>* out,
                               size_t* skipped) {
  Family bytes = family("tallix_interface_bytes", MetricType::kCounter, "bytes",
                        "Bytes an interface counted, by direction and traffic kind. Kinds overlap "
                        "(routed, unicast and the per-family kinds count the same traffic), so do not "
                        "sum over kind.");
  Family packets = family("tallix_interface_packets", MetricType::kCounter, "packets",
                          "Packets an interface counted, by direction and traffic kind. Kinds overlap, "
                          "so do not sum over kind.");
  Family cleared = family("tallix_interface_last_cleared_timestamp_seconds", MetricType::kGauge, "seconds",
                          "When the interface's counters were last cleared, in Unix seconds; absent when "
                          "they never were.");
  Family avg_bytes = family("tallix_interface_average_bytes", MetricType::kGauge, "bytes",
                            "The service's average bytes of an interface, per sampling slot, in the "
                            "service's own units.");
  Family avg_packets = family("tallix_interface_average_packets", MetricType::kGauge, "packets",
                              "The service's average packets of an interface, per sampling slot, in the "
                              "service's own units.");
  Family interval = family("tallix_interface_sample_interval_seconds", MetricType::kGauge, "seconds",
                           "The sampling interval of each sampling slot of an interface, in seconds.");

  std::unordered_map<uint32_t, const PortLabel*> by_index;
  for (const PortLabel& p : ports) by_index.emplace(p.if_index, &p);
  std::unordered_set<uint32_t> seen;

  // The operator view: last-cleared times of chassis ports, first record of
  // each if_index.
  for (wire::ByteView r : records.op) {
    uint32_t if_index = u32_at(r, rec::kKeyIdOff);
    if (u32_at(r, rec::kResultOff) != 0 || by_index.count(if_index) == 0 || !seen.insert(if_index).second) continue;
    if (std::optional<std::string> t = last_cleared(r))
      add_gauge(&cleared, {{"interface", by_index[if_index]->name}, {"if_index", if_index_label(if_index)}}, *t);
  }
  seen.clear();

  for (wire::ByteView r : records.snmp) {
    uint32_t if_index = u32_at(r, rec::kKeyIdOff);
    auto port = by_index.find(if_index);
    if (u32_at(r, rec::kResultOff) != 0 || port == by_index.end() || !seen.insert(if_index).second) {
      ++*skipped;
      continue;
    }
    Labels base = {{"interface", port->second->name}, {"if_index", if_index_label(if_index)}};
    for (const SlotPair& c : kIntfCounters) {
      Labels l = with(base, {{"direction", c.direction}, {"kind", c.kind}});
      add_counter(&bytes, l, u64_at(r, rec::counter_off(c.bytes_slot)), created);
      add_counter(&packets, std::move(l), u64_at(r, rec::counter_off(c.packets_slot)), created);
    }
    for (const AveragePair& a : kIntfAverages) {
      for (size_t k = 0; k < rec::kSamplingSlots; ++k) {
        Labels l = with(base, {{"direction", a.direction}, {"kind", a.kind}, {"sampling_slot", format_u64(k)}});
        add_gauge(&avg_bytes, l, format_u64(u64_at(r, rec::avg_off(a.bytes_off, k))));
        add_gauge(&avg_packets, std::move(l), format_u64(u64_at(r, rec::avg_off(a.packets_off, k))));
      }
    }
    for (size_t k = 0; k < rec::kSamplingSlots; ++k) {
      add_gauge(&interval, with(base, {{"sampling_slot", format_u64(k)}}),
                format_u64(u32_at(r, rec::sample_rate_off(k))));
    }
  }
  for (Family* f : {&bytes, &packets, &cleared, &avg_bytes, &avg_packets, &interval}) out->push_back(std::move(*f));
}

void append_vlan_families(const RecordViews& records, const std::optional<std::string>& created,
                          std::vector<Family>* out, size_t* skipped) {
  Family l2_bytes = family("tallix_vlan_l2_bytes", MetricType::kCounter, "bytes",
                           "Layer-2 bytes a VLAN counted, by traffic kind.");
  Family l2_packets = family("tallix_vlan_l2_packets", MetricType::kCounter, "packets",
                             "Layer-2 packets a VLAN counted, by traffic kind.");
  Family l3_bytes = family("tallix_vlan_l3_bytes", MetricType::kCounter, "bytes",
                           "Layer-3 bytes a VLAN counted, by direction and traffic kind.");
  Family l3_packets = family("tallix_vlan_l3_packets", MetricType::kCounter, "packets",
                             "Layer-3 packets a VLAN counted, by direction and traffic kind.");
  Family cleared = family("tallix_vlan_last_cleared_timestamp_seconds", MetricType::kGauge, "seconds",
                          "When the VLAN's counters were last cleared, in Unix seconds; absent when they "
                          "never were.");
  std::unordered_set<uint32_t> seen;
  for (wire::ByteView r : records.op) {
    uint32_t vlan = u32_at(r, rec::kKeyIdOff);
    if (u32_at(r, rec::kResultOff) != 0 || !seen.insert(vlan).second) continue;
    if (std::optional<std::string> t = last_cleared(r)) add_gauge(&cleared, {{"vlan", format_u64(vlan)}}, *t);
  }
  seen.clear();
  for (wire::ByteView r : records.snmp) {
    uint32_t vlan = u32_at(r, rec::kKeyIdOff);
    if (u32_at(r, rec::kResultOff) != 0 || !seen.insert(vlan).second) {
      ++*skipped;
      continue;
    }
    Labels base = {{"vlan", format_u64(vlan)}};
    for (const VlanL2Pair& c : kVlanL2Counters) {
      Labels l = with(base, {{"kind", c.kind}});
      add_counter(&l2_bytes, l, u64_at(r, rec::counter_off(c.bytes_slot)), created);
      add_counter(&l2_packets, std::move(l), u64_at(r, rec::counter_off(c.packets_slot)), created);
    }
    for (const SlotPair& c : kVlanL3Counters) {
      Labels l = with(base, {{"direction", c.direction}, {"kind", c.kind}});
      add_counter(&l3_bytes, l, u64_at(r, rec::counter_off(c.bytes_slot)), created);
      add_counter(&l3_packets, std::move(l), u64_at(r, rec::counter_off(c.packets_slot)), created);
    }
  }
  for (Family* f : {&l2_bytes, &l2_packets, &l3_bytes, &l3_packets, &cleared}) out->push_back(std::move(*f));
}

}  // namespace tallix::exporter
