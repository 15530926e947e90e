/*
 * Fetches counter records of ports or VLANs into a Sample, and renders a pair of Samples as a text
 * table or as JSON. The sampling functions stamp the time and fill the records; the renderers take
 * an earlier Sample a and a later one b, index a by key and walk the records of b. For each row,
 * rates_of reduces both records to a TrafficSnapshot and hands the pair to traffic_rates. Port
 * states are not fetched here: the caller puts them into b.states before the interface table is
 * rendered.
 */
#include "summary_views.h"

#include <cinttypes>
#include <cstdio>
#include <map>

#include "iflist.h"
#include "interrupt.h"
#include "record_json.h"
#include "tallix/if_mib_columns.h"
#include "tallix/records.h"
#include "units.h"

namespace tallix::shell {

namespace {

// What the columns count, under each table.
constexpr const char* kInterfaceLegend =
    "Bytes and packets: routed (IPv4 + IPv6) + MPLS, as IF-MIB's ifHC* counters; the service counts no "
    "errors "
    "or discards.\n";
constexpr const char* kVlanLegend =
    "L2: unicast + multicast + broadcast + unknown; L3out: routed out (IPv4 + IPv6).\n";

// Starts with a space because it follows the sentence about the rates on the same line. The star
// is the one that restarted rows end with.
constexpr const char* kRestartNote =
    " * cleared between the samples: rates count from the clear (- when its time is not known).";

// The test is made before adding, since the sum itself would wrap: with b = 10, any a above
// UINT64_MAX - 10 gives UINT64_MAX.
uint64_t sat_add(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

uint32_t key_id(const uint8_t* r) { return tallix_record_key_id(r); }

// The sum of the named counters of a record, saturating.
uint64_t counters_sum(const uint8_t* r, TallixRecordKind kind, std::initializer_list<const char*> names) {
  uint64_t sum = 0;
  for (const char* name : names)
    sum = sat_add(sum, tallix_record_counter(r, tallix_counter_named(kind, name)));
  return sum;
}

void last_cleared(const uint8_t* r, TrafficSnapshot* t) {
  (void)tallix_record_last_cleared(r, &t->cleared_sec, &t->cleared_nsec);
}

// Record of the same key in the earlier sample, or null.
std::map<uint32_t, const uint8_t*> by_key(const Sample& s) {
  // The map holds pointers into the sample's records, so the sample must outlive it and stay
  // unchanged. If a key occurs twice, the later record wins.
  std::map<uint32_t, const uint8_t*> m;
  for (size_t i = 0; i < s.records.count(); ++i) m[key_id(s.records.at(i))] = s.records.at(i);
  return m;
}

// Both records go through the same `traffic` function, so the rates are differences of the very
// figures the row shows. Passing it in lets ports and VLANs share this path.
TrafficRates rates_of(const std::map<uint32_t, const uint8_t*>& before, const uint8_t* r,
                      std::chrono::nanoseconds dt, int64_t wall_ns,
                      TrafficSnapshot (*traffic)(const uint8_t*)) {
  auto it = before.find(key_id(r));
  // A key missing from the first sample counts as a restart from zero.
  TrafficSnapshot a = it != before.end() ? traffic(it->second) : TrafficSnapshot{};
  TrafficSnapshot b = traffic(r);
  // The earlier snapshot is all zeros here, which alone could look like a record with the same
  // clear time. A clear time of 500 ns in b makes this 501; even if the addition wraps, the two
  // differ.
  if (it == before.end()) a.cleared_nsec = b.cleared_nsec + 1;  // differs: a restart
  return traffic_rates(a, b, dt, wall_ns);
}

// "-" for a rate not known.
std::string rate_text(const TrafficRates& r, uint64_t value) { return r.known ? human(value) : "-"; }

std::string interval_text(std::chrono::nanoseconds dt) {
  char buf[64];
  // One decimal: 1,500,000,000 ns prints as "1.5 s".
  std::snprintf(buf, sizeof buf, "%.1f s", static_cast<double>(dt.count()) / 1e9);
  return buf;
}

nlohmann::ordered_json rates_json(const TrafficRates& r, uint64_t speed) {
  nlohmann::ordered_json j;
  // The four rate keys stay present as nulls, so a reader finds them in every row. The utilisation
  // keys are left out, as they would be computed from the unknown rates.
  if (!r.known) {
    // Cleared at a time not known: no figure rather than a wrong one.
    for (const char* k : {"bits_in_per_sec", "packets_in_per_sec", "bits_out_per_sec", "packets_out_per_sec"})
      j[k] = nullptr;
    j["restarted"] = true;
    return j;
  }
  j["bits_in_per_sec"] = r.bits_in_per_sec;
  j["packets_in_per_sec"] = r.packets_in_per_sec;
  j["bits_out_per_sec"] = r.bits_out_per_sec;
  j["packets_out_per_sec"] = r.packets_out_per_sec;
  // Zero stands for a speed that is not known or does not apply, and the test also avoids dividing
  // by it. At 1,000,000,000 bit/s, a rate of 250,000,000 gives 25.0.
  if (speed != 0) {
    j["utilisation_in_pct"] = static_cast<double>(r.bits_in_per_sec) * 100.0 / static_cast<double>(speed);
    j["utilisation_out_pct"] = static_cast<double>(r.bits_out_per_sec) * 100.0 / static_cast<double>(speed);
  }
  j["restarted"] = r.restarted;
  return j;
}

// The figures of a row, as its table shows them.
nlohmann::ordered_json interface_traffic_json(const TrafficSnapshot& t) {
  nlohmann::ordered_json j;
  j["bytes_in"] = t.bytes_in;
  j["packets_in"] = t.packets_in;
  j["bytes_out"] = t.bytes_out;
  j["packets_out"] = t.packets_out;
  return j;
}

// For a VLAN the snapshot's "in" fields hold the L2 totals and its "out" fields the L3 routed
// ones, as vlan_traffic fills them, hence the different key names.
nlohmann::ordered_json vlan_traffic_json(const TrafficSnapshot& t) {
  nlohmann::ordered_json j;
  j["l2_octets"] = t.bytes_in;
  j["l2_packets"] = t.packets_in;
  j["l3_out_octets"] = t.bytes_out;
  j["l3_out_packets"] = t.packets_out;
  return j;
}

}  // namespace

// Zero means the record was found. Callers use this to count found rows and to decide which
// records get a clear time.
uint32_t record_result(const uint8_t* r) { return tallix_record_result(r); }

// A port's traffic as IF-MIB counts it (tallix/if_mib_columns.h): octets
// are routed (IPv4 + IPv6) + MPLS, packets unicast + multicast + MPLS.
TrafficSnapshot interface_traffic(const uint8_t* r) {
  TrafficSnapshot t;
  t.bytes_in = tallix_ifmib_counter(r, TALLIX_IFMIB_IN_OCTETS);
  t.packets_in = tallix_ifmib_counter(r, TALLIX_IFMIB_IN_UCAST_PKTS) +
                 tallix_ifmib_counter(r, TALLIX_IFMIB_IN_MCAST_PKTS);
  t.bytes_out = tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_OCTETS);
  t.packets_out = tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_UCAST_PKTS) +
                  tallix_ifmib_counter(r, TALLIX_IFMIB_OUT_MCAST_PKTS);
  last_cleared(r, &t);
  return t;
}

// A VLAN's traffic: every L2 kind together as "in", L3 routed out as "out".
TrafficSnapshot vlan_traffic(const uint8_t* r) {
  constexpr TallixRecordKind k = TALLIX_RECORD_VLAN;
  TrafficSnapshot t;
  t.bytes_in =
      counters_sum(r, k, {"l2_ucast_octets", "l2_mcast_octets", "l2_bcast_octets", "l2_unknown_octets"});
  t.packets_in =
      counters_sum(r, k, {"l2_ucast_packets", "l2_mcast_packets", "l2_bcast_packets", "l2_unknown_packets"});
  t.bytes_out = counters_sum(r, k, {"l3_routed_octets_out"});
  t.packets_out = counters_sum(r, k, {"l3_routed_packets_out"});
  last_cleared(r, &t);
  return t;
}

uint32_t sample_interfaces(uint32_t handle, const PortTable& ports, Pacer& pacer, Sample* out) {
  // Emptied first, so that an empty port table, or a fetch that fails before appending, does not
  // leave records of an earlier call behind.
  out->records = Records();
  if (ports.empty()) return 0;
  // The time is taken before the fetch in each sample, so the interval between two samples runs
  // from start to start.
  out->at = pacer.now();
  out->wall_ns = pacer.wall_ns();
  // One request spans from the first entry's index to the last one's, so the table must be in
  // ascending if_index order.
  return fetch_intf_records(handle, ports.front().if_index, ports.back().if_index, 0, &out->records);
}

uint32_t sample_port_list(uint32_t handle, const PortTable& ports, Pacer& pacer, Sample* out) {
  out->records = Records();
  if (ports.empty()) return 0;
  out->at = pacer.now();
  out->wall_ns = pacer.wall_ns();
  // Listed ports may have gaps between them, so ranges are built from the list; a single span from
  // first to last would also bring in ports nobody named.
  return fetch_intf_ranges(handle, IfIndexRanges(if_ranges_of(ports)), 0, &out->records);
}

uint32_t sample_vlans(uint32_t handle, const frontend::VlanRanges& ranges, Pacer& pacer, Sample* out,
                      bool keep_missing) {
  std::vector<uint32_t> ids;
  // No ranges means every VLAN id from kVlanMin to kVlanMax, both included.
  if (ranges.empty()) {
    for (uint32_t v = frontend::kVlanMin; v <= frontend::kVlanMax; ++v) ids.push_back(v);
  } else {
    ids = frontend::vlan_ids(ranges);
  }
  out->at = pacer.now();
  out->wall_ns = pacer.wall_ns();
  Records all;
  // `interrupted` is handed to the fetch as a callback. The result is returned only after the
  // records are stored, so the caller must check it before using them.
  const uint32_t rc = fetch_vlan_records(handle, ids, &all, interrupted);
  // Kept records include those with a non-zero result, which lets the JSON view report a VLAN that
  // was asked for but not found.
  if (keep_missing) {
    out->records = std::move(all);
    return rc;
  }
  out->records = Records();
  for (size_t i = 0; i < all.count(); ++i) {
    if (record_result(all.at(i)) != 0) continue;
    out->records.append(all.at(i));  // the found ones only
  }
  return rc;
}

std::string interface_summary_text(const PortTable& ports, const Sample& a, const Sample& b) {
  const auto before = by_key(a);
  std::map<uint32_t, const platform::PortInfo*> port_of;
  // Points into the caller's table, which must stay in place until the rows are done.
  for (const auto& p : ports) port_of[p.if_index] = &p;
  const auto dt = b.at - a.at;
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-16s %-10s %6s %9s %9s %9s %9s %9s %9s %9s %9s %7s %7s\n", "Interface",
                "State", "Speed", "In bytes", "In pkts", "Out bytes", "Out pkts", "In bit/s", "In pkt/s",
                "Out bit/s", "Out pkt/s", "In use", "Out use");
  out += line;
  bool any_restart = false;
  // One line per record of b, in its order, under a single header line. rows_json pairs JSON row i
  // with text line i + 1 to apply the filters, so skipping, splitting or reordering rows here
  // would match them wrongly. A key found only in a gets no row.
  for (size_t i = 0; i < b.records.count(); ++i) {
    const uint8_t* r = b.records.at(i);
    auto it = port_of.find(key_id(r));
    // A record whose port is not in the table still gets a row, named by its index in hex: 26
    // becomes "if_index 0x1a". Eight digits at most, so the buffer is ample.
    const std::string name = it != port_of.end() ? it->second->name : "if_index 0x" + [&] {
      char hex[16];
      std::snprintf(hex, sizeof hex, "%x", key_id(r));
      return std::string(hex);
    }();
    const uint64_t speed = it != port_of.end() ? it->second->speed_bps : 0;
    const TrafficSnapshot t = interface_traffic(r);
    const TrafficRates rt = rates_of(before, r, dt, b.wall_ns, interface_traffic);
    any_restart = any_restart || rt.restarted;
    // Null when b.states has no entry for the port, as when the switch did not tell the states;
    // the column then shows "-".
    const IfidxPortState* st = find_port_state(b.states, key_id(r));
    // The temporary strings behind the c_str() calls live until the end of this statement, so they
    // must not be moved into pointers kept beyond it. snprintf cuts a row that would exceed the
    // buffer.
    std::snprintf(line, sizeof line, "%-16s %-10s %6s %9s %9s %9s %9s %9s %9s %9s %9s %7s %7s%s\n",
                  name.c_str(), st != nullptr ? port_status_word(st->admin_up != 0, st->oper_up != 0) : "-",
                  speed != 0 ? human_speed(speed).c_str() : "-", human(t.bytes_in).c_str(),
                  human(t.packets_in).c_str(), human(t.bytes_out).c_str(), human(t.packets_out).c_str(),
                  rate_text(rt, rt.bits_in_per_sec).c_str(), rate_text(rt, rt.packets_in_per_sec).c_str(),
                  rate_text(rt, rt.bits_out_per_sec).c_str(), rate_text(rt, rt.packets_out_per_sec).c_str(),
                  rt.known ? percent(rt.bits_in_per_sec, speed).c_str() : "-",
                  rt.known ? percent(rt.bits_out_per_sec, speed).c_str() : "-", rt.restarted ? " *" : "");
    out += line;
  }
  out += "Rates (bits and packets per second) over " + interval_text(dt) + ".";
  if (any_restart) out += kRestartNote;
  out += "\n";
  out += kInterfaceLegend;
  return out;
}

std::string interface_summary_json(const PortTable& ports, const Sample& a, const Sample& b, int indent) {
  const auto before = by_key(a);
  std::map<uint32_t, const platform::PortInfo*> port_of;
  for (const auto& p : ports) port_of[p.if_index] = &p;
  const auto dt = b.at - a.at;
  nlohmann::ordered_json j;
  j["interval_ns"] = static_cast<int64_t>(dt.count());
  j["interfaces"] = nlohmann::ordered_json::array();
  // Must give the same rows in the same order as interface_summary_text, since rows_json filters
  // these by the lines of that table.
  for (size_t i = 0; i < b.records.count(); ++i) {
    const uint8_t* r = b.records.at(i);
    auto it = port_of.find(key_id(r));
    nlohmann::ordered_json o;
    // An unknown port gets an empty name and speed 0 here, not the hex name of the text table; its
    // index has to come from the record's own fields.
    o["name"] = it != port_of.end() ? it->second->name : "";
    o["speed_bps"] = it != port_of.end() ? it->second->speed_bps : 0;
    // Merged after name and speed so that those two come first in the output; a key of the same
    // name in the record would overwrite them.
    o.update(record_json(r, RecordView::kInterface));
    o["traffic"] = interface_traffic_json(interface_traffic(r));
    o["rates"] = rates_json(rates_of(before, r, dt, b.wall_ns, interface_traffic),
                            it != port_of.end() ? it->second->speed_bps : 0);
    j["interfaces"].push_back(std::move(o));
  }
  // An indent of -1 puts the whole document on one line, as a watch prints it.
  return j.dump(indent) + "\n";
}

std::string vlan_brief_text(const Sample& a, const Sample& b) {
  const auto before = by_key(a);
  const auto dt = b.at - a.at;
  std::string out;
  char line[512];
  std::snprintf(line, sizeof line, "%-6s %9s %9s %9s %9s %9s %9s %9s %9s\n", "Vlan", "L2 octets", "L2 pkts",
                "L3out oct", "L3out pkt", "L2 bit/s", "L2 pkt/s", "L3out b/s", "L3out p/s");
  out += line;
  bool any_restart = false;
  // As with the interfaces, one line per record of b under one header line, in step with
  // vlan_brief_json.
  for (size_t i = 0; i < b.records.count(); ++i) {
    const uint8_t* r = b.records.at(i);
    const TrafficSnapshot t = vlan_traffic(r);
    const TrafficRates rt = rates_of(before, r, dt, b.wall_ns, vlan_traffic);
    any_restart = any_restart || rt.restarted;
    std::snprintf(line, sizeof line, "%-6" PRIu32 " %9s %9s %9s %9s %9s %9s %9s %9s%s\n", key_id(r),
                  human(t.bytes_in).c_str(), human(t.packets_in).c_str(), human(t.bytes_out).c_str(),
                  human(t.packets_out).c_str(), rate_text(rt, rt.bits_in_per_sec).c_str(),
                  rate_text(rt, rt.packets_in_per_sec).c_str(), rate_text(rt, rt.bits_out_per_sec).c_str(),
                  rate_text(rt, rt.packets_out_per_sec).c_str(), rt.restarted ? " *" : "");
    out += line;
  }
  // Counts the rows shown, which are only the VLANs found unless sample_vlans was told to keep the
  // missing ones.
  out += counted(b.records.count(), "VLAN", "VLANs") + ". Rates (bits and packets per second) over " +
         interval_text(dt) + ".";
  if (any_restart) out += kRestartNote;
  out += "\n";
  out += kVlanLegend;
  return out;
}

std::string vlan_brief_json(const Sample& a, const Sample& b, int indent) {
  const auto before = by_key(a);
  const auto dt = b.at - a.at;
  nlohmann::ordered_json j;
  j["interval_ns"] = static_cast<int64_t>(dt.count());
  j["vlans"] = nlohmann::ordered_json::array();
  for (size_t i = 0; i < b.records.count(); ++i) {
    const uint8_t* r = b.records.at(i);
    nlohmann::ordered_json o = record_json(r, RecordView::kVlan);
    o["traffic"] = vlan_traffic_json(vlan_traffic(r));
    // A VLAN has no line speed, so 0 is passed and the utilisation keys are left out.
    o["rates"] = rates_json(rates_of(before, r, dt, b.wall_ns, vlan_traffic), 0);
    j["vlans"].push_back(std::move(o));
  }
  return j.dump(indent) + "\n";
}

}  // namespace tallix::shell
