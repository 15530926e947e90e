/*
 * Reads the system clock and formats times as text, to the second in local time and to the
 * nanosecond in UTC.
 */
#include "wall_clock.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace tallix::shell {

int64_t wall_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string local_time_text(int64_t wall_ns) {
  const time_t t = static_cast<time_t>(wall_ns / 1000000000);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string utc_time_text(int64_t sec, uint32_t nsec) {
  const time_t t = static_cast<time_t>(sec);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[48];
  const size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  // strftime returns the length without the terminator, so the fraction lands right after the
  // seconds; zero padding turns 5 ns into ".000000005Z".
  std::snprintf(buf + n, sizeof buf - n, ".%09uZ", nsec);
  return buf;
}

}  // namespace tallix::shell
