// When the statistics service started, as the creation time of the
// counters of its SNMP view, which count from that start.
//
// The service tells its own time of each sample (see
// sample_service_time_ns); its start is the wall time of a scrape minus that
// service time. The estimate is taken once and kept while the service time
// moves forward, so that the creation time does not jitter with the
// latency of each scrape; a service time that goes back means the service
// restarted, and the start is taken afresh.
#ifndef TALLIX_EXPORTER_SERVICE_START_H
#define TALLIX_EXPORTER_SERVICE_START_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace tallix::exporter {

class ServiceStart {
 public:
  // Takes a scrape's sample service time (nothing: the service did not tell
  // it) at wall time `now`. Returns the start as Unix seconds, or nothing
  // when it is not known.
  std::optional<std::string> observe(std::optional<uint64_t> service_ns,
                                     std::chrono::system_clock::time_point now);

 private:
  std::optional<int64_t> start_ns_;  // since the epoch
  uint64_t last_service_ns_ = 0;
};

}  // namespace tallix::exporter

#endif
