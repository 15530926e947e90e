// The exporter's collectors: named groups of metric families that a scrape
// serves or leaves out, chosen at start (--collector.NAME,
// --no-collector.NAME) and narrowed for one scrape by `collect[]=NAME` URL
// parameters. Each is one bit of a collector mask; the exporter's own
// families (scrape success and duration, skipped records, the library's
// receive counters) belong to none and are in every scrape.
#ifndef TALLIX_EXPORTER_COLLECTORS_H
#define TALLIX_EXPORTER_COLLECTORS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::exporter {

inline constexpr uint32_t kInterfacesCollector = 1u << 0;
inline constexpr uint32_t kAveragesCollector = 1u << 1;
inline constexpr uint32_t kVlansCollector = 1u << 2;

struct CollectorInfo {
  const char* name;
  uint32_t bit;
  bool on_by_default;
  const char* help;  // for --help: what it serves
};

// Every collector, in the order --help lists them.
std::span<const CollectorInfo> collector_table();

// The collectors on when no option names one.
uint32_t default_collectors();

// The mask of one scrape: the `collect[]` values of its URL among the
// `enabled` collectors, or all of `enabled` when there are none. False with
// the reason for a name that is not a collector, or one that is not enabled.
bool scrape_collectors(const std::vector<std::string>& collect, uint32_t enabled, uint32_t* mask,
                       std::string* error);

}  // namespace tallix::exporter

#endif
