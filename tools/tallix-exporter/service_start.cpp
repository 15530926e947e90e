#include "service_start.h"

#include "exposition.h"

namespace tallix::exporter {

std::optional<std::string> ServiceStart::observe(std::optional<uint64_t> service_ns, uint64_t run_ns,
                                                 std::chrono::system_clock::time_point now) {
  if (service_ns) {
    if (!start_ns_ || *service_ns < last_service_ns_ || run_ns != run_ns_) {
      int64_t wall = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
      // A service time beyond the wall clock (a service clock advanced by
      // hand) puts the start at the epoch rather than before it.
      start_ns_ = *service_ns > static_cast<uint64_t>(wall) ? 0 : wall - static_cast<int64_t>(*service_ns);
    }
    last_service_ns_ = *service_ns;
    run_ns_ = run_ns;
  }
  if (!start_ns_) return std::nullopt;
  return format_unix_time(static_cast<uint64_t>(*start_ns_ / 1'000'000'000),
                          static_cast<uint32_t>(*start_ns_ % 1'000'000'000));
}

}  // namespace tallix::exporter
