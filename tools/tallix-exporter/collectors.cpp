#include "collectors.h"

namespace tallix::exporter {

namespace {

// The defaults are what a fleet's Prometheus keeps per switch without
// regret: the counters it computes rates from and the port list, and the
// VLAN counters (their cost is set by --vlans). The service's own averages
// repeat what rate() computes from the counters, at 27 series a port.
constexpr CollectorInfo kCollectors[] = {
    {"interfaces", kInterfacesCollector, true,
     "the port list, speeds and descriptions, the ports' admin and operational state (tallix_interface_up, "
     "_admin_up, _oper_changes, _last_change_timestamp_seconds), interface counters, last-cleared times"},
    {"averages", kAveragesCollector, false, "the service's own interface averages and sampling intervals"},
    {"vlans", kVlansCollector, true, "VLAN layer-2 and layer-3 counters, last-cleared times"},
};

const CollectorInfo* find_collector(std::string_view name) {
  for (const CollectorInfo& c : kCollectors)
    if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

std::span<const CollectorInfo> collector_table() { return kCollectors; }

uint32_t default_collectors() {
  uint32_t mask = 0;
  for (const CollectorInfo& c : kCollectors)
    if (c.on_by_default) mask |= c.bit;
  return mask;
}

bool scrape_collectors(const std::vector<std::string>& collect, uint32_t enabled, uint32_t* mask,
                       std::string* error) {
  if (collect.empty()) {
    *mask = enabled;
    return true;
  }
  uint32_t m = 0;
  for (const std::string& name : collect) {
    const CollectorInfo* c = find_collector(name);
    if (c == nullptr) {
      std::string known;
      for (const CollectorInfo& k : kCollectors) known += std::string(known.empty() ? "" : ", ") + k.name;
      *error = "unknown collector '" + name + "' (collectors: " + known + ")";
      return false;
    }
    if ((c->bit & enabled) == 0) {
      *error = "collector '" + name + "' is not enabled (start the exporter with --collector." + name + ")";
      return false;
    }
    m |= c->bit;
  }
  *mask = m;
  return true;
}

}  // namespace tallix::exporter
