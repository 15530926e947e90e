// The exporter's own families, named as the host exporters name theirs:
// its build, its process (read from /proc/self), and its scrapes so far.
#ifndef TALLIX_EXPORTER_SELF_METRICS_H
#define TALLIX_EXPORTER_SELF_METRICS_H

#include <cstdint>
#include <vector>

#include "exposition.h"

namespace tallix::exporter {

// tallix_exporter_build_info{version,revision,compiler} 1.
void append_build_info(std::vector<Family>* out);

// process_cpu_seconds_total, process_resident_memory_bytes,
// process_virtual_memory_bytes, process_open_fds, process_max_fds and
// process_start_time_seconds; a figure /proc does not give is left out.
void append_process_families(std::vector<Family>* out);

// The scrapes this exporter made, how many failed and how long they took
// in all.
struct ScrapeTally {
  uint64_t scrapes = 0;
  uint64_t errors = 0;
  double seconds = 0;
};
void append_scrape_tally(const ScrapeTally& tally, std::vector<Family>* out);

}  // namespace tallix::exporter

#endif
