// What a request of the master is answered from: the cached sample turned
// into the IF-MIB view, rebuilt only when the cache took a new sample, and
// empty while there is no sample to serve.
#ifndef TALLIX_SNMP_AGENT_POLL_H
#define TALLIX_SNMP_AGENT_POLL_H

#include <cstdint>
#include <functional>

#include "counter_cache.h"
#include "if_mib_view.h"
#include "link_notifications.h"

namespace tallix::snmp {

class Poll {
 public:
  using Ticks = std::function<uint32_t()>;  // the master's sysUpTime in 1/100 s

  Poll(CounterCache::Fetch fetch, std::chrono::milliseconds cache_time, CounterCache::Clock clock,
       CounterCache::Log log, Ticks ticks);

  const IfMibView& view();
  const CounterCache& cache() const { return cache_; }
  // The link notifications that fresh samples told since the last call.
  std::vector<LinkNotification> take_notifications() { return std::move(pending_); }
  // The latest sample view() turned into the view (null: none yet), the
  // state those notifications lead up to.
  const Sample* last_sample() const { return have_previous_ ? &previous_ : nullptr; }

 private:
  bool have_previous_ = false;
  Sample previous_;
  std::vector<LinkNotification> pending_;
  CounterCache cache_;
  Ticks ticks_;
  MarkTracker marks_;
  IfMibView view_;
  IfMibView empty_;
};

}  // namespace tallix::snmp

#endif
