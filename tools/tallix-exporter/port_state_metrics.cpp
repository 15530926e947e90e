/*
 * Joins the port labels with the port states by interface index and builds four metric families
 * from the matches, one sample per port in each. The families are filled side by side in one loop,
 * then tagged with their collector and moved to the end of the caller's list.
 */
#include "port_state_metrics.h"

#include <algorithm>
#include <cstdio>

namespace tallix::exporter {

namespace {

Family family(const char* name, MetricType type, const char* unit, const char* help) {
  Family f;
  f.name = name;
  f.type = type;
  f.unit = unit;
  f.help = help;
  return f;
}

// Unix seconds with nanoseconds, of a wall time in ns.
std::string unix_seconds(int64_t ns) {
  const bool negative = ns < 0;
  // Negating in unsigned arithmetic keeps the smallest int64_t defined, where -ns would overflow.
  // -1'500'000'000 becomes "-1.500000000"; the zero padding keeps 5 ns from reading as half a
  // second.
  const uint64_t a = negative ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%s%llu.%09llu", negative ? "-" : "",
                static_cast<unsigned long long>(a / 1'000'000'000u),
                static_cast<unsigned long long>(a % 1'000'000'000u));
  return buf;
}

}  // namespace

void append_port_state_families(const std::vector<PortLabel>& ports,
                                const std::vector<IfidxPortState>& states,
                                const std::optional<std::string>& created, std::vector<Family>* out) {
  if (states.empty()) return;  // no port manager answered
  Family up = family("tallix_interface_up", MetricType::kGauge, "",
                     "1 when the port is operationally up, 0 when it is down (shut down, its link not "
                     "connected, or a port-channel without an up member).");
  Family admin = family("tallix_interface_admin_up", MetricType::kGauge, "",
                        "1 when the port is administratively up, 0 when it is shut down.");
  Family changed = family("tallix_interface_last_change_timestamp_seconds", MetricType::kGauge, "seconds",
                          "When the port's operational state last changed, Unix seconds (the service's "
                          "start when it never did).");
  // Named without _total, which OpenMetrics puts on a counter's samples and not on its family.
  Family changes = family("tallix_interface_oper_changes", MetricType::kCounter, "",
                          "Operational state changes of the port since the service started.");
  for (const PortLabel& p : ports) {
    // The binary search needs `states` in ascending if_index order; otherwise ports could be
    // missed without any error.
    auto it = std::lower_bound(states.begin(), states.end(), p.if_index,
                               [](const IfidxPortState& s, uint32_t v) { return s.if_index < v; });
    // A port with no state gets no samples, rather than a 0 that would read as down.
    if (it == states.end() || it->if_index != p.if_index) continue;
    const LabelBlock labels{{"interface", p.name}, {"if_index", if_index_label(p.if_index)}};
    up.add(labels, it->oper_up ? "1" : "0");
    admin.add(labels, it->admin_up ? "1" : "0");
    changed.add(labels, unix_seconds(it->last_change_unix_ns));
    changes.add(labels, format_u64(it->oper_changes));
  }
  for (Family* f : {&up, &admin, &changed, &changes}) f->collector = kInterfacesCollector;
  // Only the counter gets a creation time; the other three are gauges, which have none.
  changes.created = created;
  // The moves come last because they empty the local families.
  out->push_back(std::move(up));
  out->push_back(std::move(admin));
  out->push_back(std::move(changed));
  out->push_back(std::move(changes));
}

}  // namespace tallix::exporter
