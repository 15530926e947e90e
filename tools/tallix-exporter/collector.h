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
//
// The ports' part of a scrape follows the switch (followed_chassis.h): a
// scrape that finds the port table stale (the service restarted, a query
// failed, the switch lists other ports) learns it again and is made again
// at once from the new table, so the scrape that sees a new chassis serves
// it, and no scrape mixes two tables.
#ifndef TALLIX_EXPORTER_COLLECTOR_H
#define TALLIX_EXPORTER_COLLECTOR_H

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "collectors.h"
#include "exposition.h"
#include "port_filter.h"
#include "self_metrics.h"
#include "service_start.h"
#include "tallix_frontend/followed_chassis.h"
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
  // `link`: the switch whose ports are followed (its ready() runs before the
  // queries of every scrape: false fails the scrape without a query); null
  // serves the port table installed as it is.
  Collector(uint32_t handle, VlanSource vlans, frontend::SwitchAccess* link = nullptr);

  // The ports served (all by default).
  void set_port_filter(PortFilter filter) { filter_ = std::move(filter); }
  // Whether counters carry their creation time (OpenMetrics' _created
  // samples); on by default here, the program's option decides.
  void set_created_samples(bool on) { created_samples_ = on; }

  // Runs one scrape of the collectors in `collectors` (collectors.h): only
  // the queries they need; concurrent callers take turns.
  ScrapeOutcome scrape(uint32_t collectors = kAllCollectors);

 private:
  std::mutex mu_;
  uint32_t handle_;
  VlanSource vlans_;
  frontend::FollowedChassis chassis_;
  ServiceStart service_start_;
  PortFilter filter_;
  bool created_samples_ = true;
  ScrapeTally tally_;
};

}  // namespace tallix::exporter

#endif
