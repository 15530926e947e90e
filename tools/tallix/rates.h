// Rates from two samples of the same counters. Deltas are 64-bit; a counter
// that went down (it was cleared, or it restarted) counts from zero, so a
// clear between the samples shows as a restart and never as a negative or
// huge rate. What came in since a clear is divided by the time since the
// clear (from the record's last-cleared stamp and the wall time of the later
// sample); when that time is not known the rate is unknown, never the
// counts since the clear spread over the whole interval.
#ifndef TALLIX_SHELL_RATES_H
#define TALLIX_SHELL_RATES_H

#include <chrono>
#include <cstdint>

namespace tallix::shell {

struct TrafficSnapshot {
  uint64_t bytes_in = 0;
  uint64_t packets_in = 0;
  uint64_t bytes_out = 0;
  uint64_t packets_out = 0;
  int32_t cleared_sec = 0;  // when the counters were last cleared
  uint32_t cleared_nsec = 0;
};

struct TrafficRates {
  uint64_t bits_in_per_sec = 0;
  uint64_t packets_in_per_sec = 0;
  uint64_t bits_out_per_sec = 0;
  uint64_t packets_out_per_sec = 0;
  bool restarted = false;  // the counters were cleared (or restarted) between the samples
  bool known = true;  // false: restarted at a time not known; the rates are 0 and mean nothing
};

// How much a counter grew from `before` to `after`; after a restart, all of
// `after` is new.
uint64_t counter_delta(uint64_t before, uint64_t after, bool restarted);

// Per second over `elapsed`; 0 when no time passed. Saturates at 2^64 - 1.
uint64_t per_second(uint64_t delta, std::chrono::nanoseconds elapsed);

// `after_wall_ns`: the wall-clock time (ns since the epoch) the later
// sample was taken at; 0 when not known (a stepped clock).
TrafficRates traffic_rates(const TrafficSnapshot& before, const TrafficSnapshot& after,
                           std::chrono::nanoseconds elapsed, int64_t after_wall_ns = 0);

}  // namespace tallix::shell

#endif
