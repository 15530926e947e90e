/*
 * Builds the text of three diagnostic dumps from the live service state: memory by pool, the
 * request state machine's log, and a print-out of the chassis and its counters. Each entry point
 * appends to the caller's string, trims it with cap and returns 0. An unknown mode or id returns
 * an error code instead and leaves a one-line reason in the same string. The print-out is
 * assembled from state_text for the service and object_text for a single interface or VLAN, which
 * hands the counters to counters_lines.
 */
#include "dump_texts.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <utility>
#include <vector>

#include "handlers.h"
#include "tallix_platform/ifidx.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace dm = wire::diag;

namespace {

// The attribute makes the compiler check the arguments against the format: parameter 2 is the
// format, and the values start at 3.
void put(std::string* out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void put(std::string* out, const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so the clamp keeps append inside
  // buf. A single call adds at most 511 characters, which is why long output is put together from
  // many calls; a negative return adds nothing.
  if (n > 0) out->append(buf, std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// uint64_t is unsigned long on some platforms, while %llu needs exactly unsigned long long.
unsigned long long ull(uint64_t v) { return static_cast<unsigned long long>(v); }

// Cuts 64 bytes below the limit so that the closing line still fits under kMaxDumpText. The size
// printed is the one after the resize: 262144 - 64 = 262080.
void cap(std::string* out) {
  if (out->size() <= kMaxDumpText) return;
  out->resize(kMaxDumpText - 64);
  put(out, "\n... output cut at %zu bytes\n", out->size());
}

struct Pool {
  const char* name;
  size_t bytes;
  size_t objects;
};

// The same slot index means different things for interfaces and VLANs, so vlan must match the kind
// of object v came from. The routed totals of an interface cover IPv4 and IPv6 only, hence the
// separate MPLS line.
void counters_lines(std::string* out, const Slots& v, bool vlan) {
  namespace r = wire::rec;
  if (vlan) {
    put(out, "    L2 ucast %llu/%llu  mcast %llu/%llu  bcast %llu/%llu  unknown %llu/%llu (bytes/packets)\n",
        ull(v[r::kL2UcastOctets]), ull(v[r::kL2UcastPackets]), ull(v[r::kL2McastOctets]),
        ull(v[r::kL2McastPackets]), ull(v[r::kL2BcastOctets]), ull(v[r::kL2BcastPackets]),
        ull(v[r::kL2UnknownOctets]), ull(v[r::kL2UnknownPackets]));
    put(out, "    L3 routed in %llu/%llu  out %llu/%llu\n", ull(v[r::kVlanL3RoutedOctetsIn]),
        ull(v[r::kVlanL3RoutedPacketsIn]), ull(v[r::kVlanL3RoutedOctetsOut]),
        ull(v[r::kVlanL3RoutedPacketsOut]));
    return;
  }
  put(out, "    routed in %llu/%llu  out %llu/%llu (bytes/packets)\n", ull(v[r::kL3RoutedBytesIn]),
      ull(v[r::kL3RoutedPacketsIn]), ull(v[r::kL3RoutedBytesOut]), ull(v[r::kL3RoutedPacketsOut]));
  put(out, "    in:  v4 ucast %llu  v4 mcast %llu  v6 ucast %llu  v6 mcast %llu packets\n",
      ull(v[r::kL3Ipv4UcastPacketsIn]), ull(v[r::kL3Ipv4McastPacketsIn]), ull(v[r::kL3Ipv6UcastPacketsIn]),
      ull(v[r::kL3Ipv6McastPacketsIn]));
  put(out, "    out: v4 ucast %llu  v4 mcast %llu  v6 ucast %llu  v6 mcast %llu packets\n",
      ull(v[r::kL3Ipv4UcastPacketsOut]), ull(v[r::kL3Ipv4McastPacketsOut]), ull(v[r::kL3Ipv6UcastPacketsOut]),
      ull(v[r::kL3Ipv6McastPacketsOut]));
  put(out, "    mpls in %llu/%llu  out %llu/%llu\n", ull(v[r::kMplsUcastBytesIn]),
      ull(v[r::kMplsUcastPacketsIn]), ull(v[r::kMplsUcastBytesOut]), ull(v[r::kMplsUcastPacketsOut]));
}

// A null intf marks c as a VLAN's counters: it selects both the heading, with key_id as the VLAN
// number, and the slot layout used below.
void object_text(const TrafficModel& m, const CounterSet& c, const Interface* intf, std::string* out) {
  if (intf != nullptr)
    put(out, "  %s  if_index 0x%08x  speed %llu Mb/s  rate %u s\n", intf->name.c_str(), intf->if_index,
        ull(intf->speed_bps / 1'000'000ull), c.rate);
  else
    put(out, "  Vlan%u\n", c.key_id);
  // A clear time of zero in both fields stands for an object that was never cleared.
  if (c.cleared_sec != 0 || c.cleared_nsec != 0)
    put(out, "    last cleared %s\n", wall_time_text(c.cleared_sec, c.cleared_nsec).c_str());
  else
    put(out, "    never cleared\n");
  counters_lines(out, m.since_clear(c), intf == nullptr);
  // The first index of avg is the quantity (bytes in, packets in, bytes out, packets out) and the
  // second the averaging slot, whose sample rate is in rates at the same index.
  const Averages avg = m.averages(c);
  const auto rates = c.sample_rates();
  for (size_t k = 0; k < 3; ++k)
    put(out, "    slot %zu (%u s): in %.0f B/s %.0f p/s  out %.0f B/s %.0f p/s\n", k, rates[k], avg[0][k],
        avg[1][k], avg[2][k], avg[3][k]);
}

void state_text(State& s, std::string* out) {
  const uint64_t now = s.now_ns();
  put(out, "Statistics service state\n");
  put(out, "  started %s, service time %.3f s (%s clock)\n",
      wall_time_text(s.started_wall_sec, s.started_wall_nsec).c_str(), static_cast<double>(now) / 1e9,
      s.config.manual_clock ? "manual" : "running");
  put(out, "  chassis: %zu interfaces, %zu VLANs, seed %llu%s%s\n", s.chassis.interfaces.size(),
      s.chassis.vlans.size(), ull(s.config.seed), s.config.chassis_file.empty() ? "" : ", file ",
      s.config.chassis_file.c_str());
  put(out, "  requests: %llu served, %llu clears, %llu rate changes\n", ull(s.seq), ull(s.clears),
      ull(s.rate_changes));
  for (const auto& [opc, st] : s.stats)
    put(out, "    0x%04x %-24s %8llu requests %6llu refused %10llu reply bytes\n", opc, opcode_name(opc),
        ull(st.requests), ull(st.refused), ull(st.reply_bytes));
  // A count of 0 means the fault has no limit; otherwise fault_left is shown. The temporary string
  // behind c_str() lives until the put call has finished.
  if (s.fault.kind == FaultKind::kNone)
    put(out, "  fault switch: off\n");
  else
    put(out, "  fault switch: %s value %u, %s, opcode 0x%04x\n", fault_kind_name(s.fault.kind), s.fault.value,
        s.fault.count == 0 ? "until cleared" : (std::to_string(s.fault_left) + " left").c_str(),
        s.fault.opcode);
}

}  // namespace

// The heading and the total come out for every request. A first_pool past the last pool therefore
// gives a text with no rows, not an error.
uint32_t memstats_text(State& s, const dm::MemstatsArgs& args, std::string* out) {
  const uint32_t first = args.first_pool, detail = args.detail, top = args.top, mask = args.pool_mask;
  // A pool's position here is its number in first_pool and pool_mask, and the code below treats 0
  // and 1 as the counter pools, so the order matters. Those two start with 0 bytes and are filled
  // in before the total is taken.
  std::vector<Pool> pools = {
      {"interface counters", 0, s.traffic.intfs().size()},
      {"vlan counters", 0, s.traffic.vlans().size()},
      {"chassis table", s.chassis.interfaces.capacity() * sizeof(Interface) + s.chassis.vlans.capacity() * 4,
       s.chassis.interfaces.size()},
      {"system-event history", s.sysev.memory_bytes(), s.sysev.size()},
      {"debug history", s.debug.memory_bytes(), s.debug.size()},
      {"state-machine log", s.fsm.memory_bytes(), s.fsm.size()},
  };
  // Capacity counts the room a vector has reserved, not just the elements in use, so bytes can
  // exceed objects times the element size.
  size_t intf_bytes = s.traffic.intfs().capacity() * sizeof(CounterSet),
         vlan_bytes = s.traffic.vlans().capacity() * sizeof(CounterSet);
  pools[0].bytes = intf_bytes;
  pools[1].bytes = vlan_bytes;
  size_t total = 0;
  // The total takes in all pools, including those that first_pool or the mask leaves out of the
  // rows.
  for (const Pool& p : pools) total += p.bytes;
  put(out, "Memory statistics of the statistics service\n");
  put(out, "  %zu bytes in %zu pools; largest reply %llu bytes\n", total, pools.size(), ull(s.peak_reply));
  put(out, "  pool  %-22s %10s %8s\n", "name", "bytes", "objects");
  for (size_t i = first; i < pools.size(); ++i) {
    // A mask of 0x5 with first 0 lists pools 0 and 2; with first 1 only pool 2 is left. The test
    // on 32 comes first because shifting a 32-bit value by 32 or more is undefined.
    if (i >= 32 || (mask & (1u << i)) == 0) continue;
    put(out, "  %4zu  %-22s %10zu %8zu\n", i, pools[i].name, pools[i].bytes, pools[i].objects);
    if (detail == 0 || i > 1 || top == 0) continue;
    // the busiest objects of the counter pools, by bytes since the start
    const auto& set = i == 0 ? s.traffic.intfs() : s.traffic.vlans();
    std::vector<std::pair<uint64_t, const CounterSet*>> by_bytes;
    by_bytes.reserve(set.size());
    // Interfaces are ranked by routed bytes received, VLANs by their L2 unicast bytes alone.
    const size_t in_slot = i == 0 ? size_t{wire::rec::kL3RoutedBytesIn} : size_t{wire::rec::kL2UcastOctets};
    for (const auto& c : set) by_bytes.emplace_back(s.traffic.totals(c)[in_slot], &c);
    const size_t n = std::min<size_t>(top, by_bytes.size());
    // Only the first n places are put in order, largest first, which spares a full sort when top
    // is small. n is held to the number of objects, so a large top lists them all. Objects with
    // equal counts come in no fixed order.
    std::partial_sort(by_bytes.begin(), by_bytes.begin() + static_cast<long>(n), by_bytes.end(),
                      [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t k = 0; k < n; ++k) {
      const CounterSet* c = by_bytes[k].second;
      // An interface is shown by its chassis name; a VLAN, or a key the chassis doesn't find, is
      // shown as "Vlan" and its key_id.
      const Interface* intf = i == 0 ? s.chassis.find(c->key_id) : nullptr;
      put(out, "        %-18s %zu bytes, %llu bytes counted\n",
          intf != nullptr ? intf->name.c_str() : ("Vlan" + std::to_string(c->key_id)).c_str(),
          sizeof(CounterSet), ull(by_bytes[k].first));
    }
  }
  cap(out);
  return 0;
}

// FsmLog::text takes 0 as "everything kept", so a by-id request with arg 0 is raised to 1 and
// gives the last transition, not the whole log. An arg of 5 passes through as 5, and the default
// mode passes 0.
uint32_t fsm_log_text(State& s, const dm::EngArgs& args, std::string* out) {
  if (args.mode != dm::eng_args::kModeDefault && args.mode != dm::eng_args::kModeById) {
    put(out, "%s: unknown dump mode %u\n", dm::kRoutineFsmLog, args.mode);
    return kErrInvalid;
  }
  *out += s.fsm.text(args.mode == dm::eng_args::kModeById ? (args.arg == 0 ? 1 : args.arg) : 0);
  cap(out);
  return 0;
}

// The default and full modes share one path and differ in the detail per object: a single line
// each, or the whole object_text.
uint32_t print_all_text(State& s, const dm::EngArgs& args, std::string* out) {
  const uint32_t mode = args.mode, arg = args.arg;
  switch (mode) {
    case dm::eng_args::kModeBrief: state_text(s, out); break;
    case dm::eng_args::kModeById: {
      // Interfaces are looked up first, so an id that matched both kinds would show the interface.
      // The dereference relies on the traffic model holding a counter set for each interface of
      // the chassis.
      if (const Interface* intf = s.chassis.find(arg)) {
        object_text(s.traffic, *s.traffic.intf(arg), intf, out);
      } else if (CounterSet* v = s.traffic.vlan(arg)) {
        object_text(s.traffic, *v, nullptr, out);
      } else {
        put(out, "%s: no interface or VLAN %u (0x%08x)\n", dm::kRoutinePrintAll, arg, arg);
        return kErrNotFound;
      }
      break;
    }
    case dm::eng_args::kModeDefault:
    case dm::eng_args::kModeAll:
      state_text(s, out);
      put(out, "Interfaces\n");
      for (const Interface& i : s.chassis.interfaces) {
        if (mode == dm::eng_args::kModeAll) {
          object_text(s.traffic, *s.traffic.intf(i.if_index), &i, out);
        } else {
          // The line is left open here, so that the members can follow on it before the newline is
          // put.
          put(out, "  %-16s 0x%08x %s %6llu Mb/s  rate %u s", i.name.c_str(), i.if_index,
              i.type == platform::kIfTypeEthernet ? "eth" : "pc ", ull(i.speed_bps / 1'000'000ull),
              s.traffic.intf(i.if_index)->rate);
          if (!i.members.empty()) {
            put(out, "  members");
            // Each member must itself be an interface of the chassis, as its name is read straight
            // from the lookup.
            for (uint32_t m : i.members) put(out, " %s", s.chassis.find(m)->name.c_str());
          }
          put(out, "\n");
        }
      }
      put(out, "VLANs (%zu)\n", s.chassis.vlans.size());
      if (mode == dm::eng_args::kModeAll) {
        for (const CounterSet& v : s.traffic.vlans()) object_text(s.traffic, v, nullptr, out);
      } else {
        // Everything from the first "vlan " to the end of the chassis text is copied, so this
        // depends on the VLAN lines coming last there.
        const std::string text = s.chassis.to_text();
        const size_t at = text.find("vlan ");
        if (at == std::string::npos) {
          put(out, "  (none)\n");
        } else {
          // the table as the chassis file writes it, one range a line
          for (size_t pos = at; pos < text.size();) {
            const size_t end = text.find('\n', pos);
            // The count of end - pos + 1 takes the newline along, so each range stays on its own
            // indented line.
            out->append("  ").append(text, pos, end - pos + 1);
            pos = end + 1;
          }
        }
      }
      break;
    default: put(out, "%s: unknown dump mode %u\n", dm::kRoutinePrintAll, mode); return kErrInvalid;
  }
  // The cut comes after the whole text has been built, so the limit bounds what is returned, not
  // the memory used on the way.
  cap(out);
  return 0;
}

}  // namespace tallix::sim
