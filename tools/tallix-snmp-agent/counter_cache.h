// The agent's one sample of the switch, taken with one request for all
// ports and kept for the cache time, so that a walk of the whole table is
// one request to the service, not one per cell.
//
// With the service down: the last sample is still served for at most the
// cache time after the failed refresh, then nothing (no instances, never
// zeros) until the service answers again; a refresh is tried at most once
// per cache time meanwhile. One log line when an outage starts, one when it
// ends.
#ifndef TALLIX_SNMP_AGENT_COUNTER_CACHE_H
#define TALLIX_SNMP_AGENT_COUNTER_CACHE_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "port_sample.h"

namespace tallix::snmp {

class CounterCache {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  // Takes a fresh sample; false with the reason when the service did not give one.
  using Fetch = std::function<bool(Sample* out, std::string* error)>;
  using Log = std::function<void(const std::string& line)>;

  CounterCache(Fetch fetch, std::chrono::milliseconds cache_time, Clock clock, Log log);

  // The sample to serve now, or null when there is none to serve.
  const Sample* current();

  // Whether the sample current() last returned is new since the call before,
  // and whether the service failed in between (for the marks).
  bool fresh() const { return fresh_; }
  bool after_outage() const { return after_outage_; }
  uint64_t fetches() const { return fetches_; }

 private:
  Fetch fetch_;
  std::chrono::milliseconds cache_time_;
  Clock clock_;
  Log log_;
  Sample sample_;
  bool have_ = false;
  bool down_ = false;
  bool failed_since_sample_ = false;
  bool fresh_ = false;
  bool after_outage_ = false;
  std::chrono::steady_clock::time_point fresh_until_{};
  std::chrono::steady_clock::time_point retry_at_{};
  uint64_t fetches_ = 0;
};

}  // namespace tallix::snmp

#endif
