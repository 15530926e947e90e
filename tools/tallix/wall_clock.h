// Wall-clock time as the shell shows it: samples, baselines and clears.
#ifndef TALLIX_SHELL_WALL_CLOCK_H
#define TALLIX_SHELL_WALL_CLOCK_H

#include <cstdint>
#include <string>

namespace tallix::shell {

// Now, in ns since the epoch.
int64_t wall_now_ns();
// "2026-12-30 14:05:09", local time.
std::string local_time_text(int64_t wall_ns);
// "2026-12-30T14:05:09.123456789Z": a time stamp of the service, in UTC.
std::string utc_time_text(int64_t sec, uint32_t nsec);

}  // namespace tallix::shell

#endif
