#include "counter_cache.h"

namespace tallix::snmp {

CounterCache::CounterCache(Fetch fetch, std::chrono::milliseconds cache_time, Clock clock, Log log)
    : fetch_(std::move(fetch)), cache_time_(cache_time), clock_(std::move(clock)), log_(std::move(log)) {}

const Sample* CounterCache::current() {
  fresh_ = false;
  auto now = clock_();
  if (have_ && !down_ && now < fresh_until_) return &sample_;
  if (down_ && now < retry_at_) return have_ ? &sample_ : nullptr;

  Sample next;
  std::string error;
  ++fetches_;
  if (fetch_(&next, &error)) {
    sample_ = std::move(next);
    have_ = true;
    fresh_ = true;
    after_outage_ = failed_since_sample_;
    failed_since_sample_ = false;
    fresh_until_ = now + cache_time_;
    if (down_)
      log_("statistics service answers again; serving " + std::to_string(sample_.ports.size()) + " ports");
    down_ = false;
    return &sample_;
  }

  failed_since_sample_ = true;
  // Counted from the failure's end: a fetch that waited out its whole wait
  // is not followed by another at once (by the next request of the same
  // walk), so a daemon that hangs costs one wait per cache time.
  retry_at_ = clock_() + cache_time_;
  if (!down_) {
    log_("statistics service does not answer (" + error + "); " +
         (have_ && cache_time_.count() > 0
              ? "the last counters for " + std::to_string(cache_time_.count()) + " ms, then no instances"
              : std::string("no instances")) +
         " until it does");
    down_ = true;
    // The sample may still be served until retry_at_: it is at most a cache
    // time past its own expiry.
    if (cache_time_.count() == 0) have_ = false;
  } else {
    have_ = false;
  }
  return have_ ? &sample_ : nullptr;
}

}  // namespace tallix::snmp
