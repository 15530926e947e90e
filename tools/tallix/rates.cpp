#include "rates.h"

namespace tallix::shell {

uint64_t counter_delta(uint64_t before, uint64_t after, bool restarted) {
  if (restarted || after < before) return after;
  return after - before;
}

uint64_t per_second(uint64_t delta, std::chrono::nanoseconds elapsed) {
  if (elapsed.count() <= 0) return 0;
  const unsigned __int128 scaled = static_cast<unsigned __int128>(delta) * 1000000000u;
  const unsigned __int128 rate = scaled / static_cast<unsigned __int128>(elapsed.count());
  return rate > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(rate);
}

TrafficRates traffic_rates(const TrafficSnapshot& a, const TrafficSnapshot& b,
                           std::chrono::nanoseconds elapsed, int64_t after_wall_ns) {
  TrafficRates r;
  // A new clear stamp, or any counter that went down, means the counters
  // started again from zero somewhere between the samples.
  const bool new_stamp = a.cleared_sec != b.cleared_sec || a.cleared_nsec != b.cleared_nsec;
  r.restarted = new_stamp || b.bytes_in < a.bytes_in || b.packets_in < a.packets_in ||
                b.bytes_out < a.bytes_out || b.packets_out < a.packets_out;
  if (r.restarted) {
    // Counted since the clear: over the time since it, when that is known
    // and lies inside the interval.
    const int64_t cleared_ns = int64_t{b.cleared_sec} * 1000000000 + int64_t{b.cleared_nsec};
    const int64_t since = after_wall_ns - cleared_ns;
    if (!new_stamp || after_wall_ns <= 0 || b.cleared_sec <= 0 || since <= 0) {
      r.known = false;
      return r;
    }
    if (since < elapsed.count()) elapsed = std::chrono::nanoseconds(since);
  }
  auto bits = [](uint64_t bytes) { return bytes > UINT64_MAX / 8 ? UINT64_MAX : bytes * 8; };
  r.bits_in_per_sec = per_second(bits(counter_delta(a.bytes_in, b.bytes_in, r.restarted)), elapsed);
  r.packets_in_per_sec = per_second(counter_delta(a.packets_in, b.packets_in, r.restarted), elapsed);
  r.bits_out_per_sec = per_second(bits(counter_delta(a.bytes_out, b.bytes_out, r.restarted)), elapsed);
  r.packets_out_per_sec = per_second(counter_delta(a.packets_out, b.packets_out, r.restarted), elapsed);
  return r;
}

}  // namespace tallix::shell
