// One scrape: the counters of every chassis port in one interface query per
// view (SNMP view for the counters, operator view for the last-cleared
// times) and of every VLAN in queries of at most 200 ids per view, turned
// into metric families together with the chassis' port list and the
// exporter's own metrics (success, duration, the library's receive
// counters).
//
// A failed query ends the scrape at once, so a service that does not
// answer costs one receive wait, not one per query; what was fetched before
// is still exposed, with tallix_scrape_success 0.
#ifndef TALLIX_EXPORTER_COLLECTOR_H
#define TALLIX_EXPORTER_COLLECTOR_H

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "collectors.h"
#include "exposition.h"
#include "service_start.h"
#include "vlan_source.h"

namespace tallix::exporter {

struct ScrapeOutcome {
  std::vector<Family> families;
  uint32_t collectors = 0;  // the collectors it ran
  bool success = false;
  std::string error;  // what failed, "" on success
};

class Collector {
 public:
  // Runs before the queries of every scrape; false (with the reason) fails
  // the scrape without a query.
  using Prepare = std::function<bool(uint32_t handle, std::string* error)>;

  Collector(uint32_t handle, VlanSource vlans, Prepare prepare = {});

  // Runs one scrape of the collectors in `collectors` (collectors.h): only
  // the queries they need; concurrent callers take turns.
  ScrapeOutcome scrape(uint32_t collectors = kAllCollectors);

 private:
  std::mutex mu_;
  uint32_t handle_;
  VlanSource vlans_;
  Prepare prepare_;
  ServiceStart service_start_;
};

}  // namespace tallix::exporter

#endif
