// When the statistics service started, as the creation time of the
// counters of its SNMP view, which count from that start.
//
// The service tells its own time of each sample and its run
// (tallix_frontend/service_stamp.h); its start is the wall time of a scrape minus that
// service time. The estimate is taken once and kept while the service time
// moves forward, so that the creation time does not jitter with the
// latency of each scrape; another run of the service (or, from a service
// that does not tell its run, a service time that goes back) is a restart,
// and the start is taken afresh.
#ifndef TALLIX_EXPORTER_SERVICE_START_H
#define TALLIX_EXPORTER_SERVICE_START_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tallix::exporter {

class ServiceStart {
 public:
  // Takes a scrape's sample service time and the service's run (nothing:
  // the service did not tell them) at wall time `now`. Returns the start as
  // Unix seconds, or nothing when it is not known.
  std::optional<std::string> observe(std::optional<uint64_t> service_ns, uint64_t run_ns,
                                     std::chrono::system_clock::time_point now);

 private:
  std::optional<int64_t> start_ns_;  // since the epoch
  uint64_t last_service_ns_ = 0;
  uint64_t run_ns_ = 0;
};

}  // namespace tallix::exporter

#endif
