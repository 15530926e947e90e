/*
 * Answers each request from the cache's current sample, and asks for that sample before reading
 * the flags that describe it.
 */
#include "poll.h"

namespace tallix::snmp {

Poll::Poll(CounterCache::Fetch fetch, std::chrono::milliseconds cache_time, CounterCache::Clock clock,
           CounterCache::Log log, Ticks ticks)
    : cache_(std::move(fetch), cache_time, std::move(clock), std::move(log)), ticks_(std::move(ticks)) {}

const IfMibView& Poll::view() {
  const Sample* sample = cache_.current();
  if (sample == nullptr) return empty_;
  // Each new sample is observed once, against its predecessor.
  if (cache_.fresh()) view_ = IfMibView(*sample, marks_.observe(*sample, ticks_(), cache_.after_outage()));
  return view_;
}

}  // namespace tallix::snmp
