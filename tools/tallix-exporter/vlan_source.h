// The VLAN ids a scrape asks for: a fixed list given on the command line, or
// the statistics service's own table, found by walking it with get-next
// requests and walked again once the list is older than the refresh period.
#ifndef TALLIX_EXPORTER_VLAN_SOURCE_H
#define TALLIX_EXPORTER_VLAN_SOURCE_H

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace tallix::exporter {

// The longest walk: one step per possible VLAN id and one past the end.
inline constexpr size_t kMaxWalkSteps = 4096;

// Walks the service's VLAN table from its start: every VLAN id it reports,
// in the order reported. Returns 0 or the result code of the failed step.
uint32_t walk_vlan_table(uint32_t handle, std::vector<uint32_t>* ids);

class VlanSource {
 public:
  using Clock = std::chrono::steady_clock;

  static VlanSource fixed(std::vector<uint32_t> ids);
  static VlanSource walking(std::chrono::seconds refresh);

  // The ids for a scrape at `now`, walking the table first when the walked
  // list is missing or older than the refresh period. Returns 0 or the
  // walk's result code (the previous list then stays for the next try).
  uint32_t ids(uint32_t handle, Clock::time_point now, std::vector<uint32_t>* out);

 private:
  bool walk_ = false;
  std::chrono::seconds refresh_{0};
  std::optional<Clock::time_point> walked_at_;
  std::vector<uint32_t> ids_;
};

}  // namespace tallix::exporter

#endif
