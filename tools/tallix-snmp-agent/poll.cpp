/*
 * Builds the view and collects link notifications in one step, so both come from the same sample.
 * Notifications add up in pending_ until taken.
 */
#include "poll.h"

namespace tallix::snmp {

Poll::Poll(CounterCache::Fetch fetch, std::chrono::milliseconds cache_time, CounterCache::Clock clock,
           CounterCache::Log log, Ticks ticks)
    : cache_(std::move(fetch), cache_time, std::move(clock), std::move(log)), ticks_(std::move(ticks)) {}

const IfMibView& Poll::view() {
  const Sample* sample = cache_.current();
  if (sample == nullptr) return empty_;
  if (cache_.fresh()) {
    view_ = IfMibView(*sample, marks_.observe(*sample, ticks_(), cache_.after_outage()));
    if (have_previous_) {
      // Must come before previous_ is overwritten; the first sample has none to compare with.
      auto told = link_notifications(previous_, *sample);
      pending_.insert(pending_.end(), told.begin(), told.end());
    }
    previous_ = *sample;
    have_previous_ = true;
  }
  return view_;
}

}  // namespace tallix::snmp
