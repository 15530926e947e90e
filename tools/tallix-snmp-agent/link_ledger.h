// What the manager was told of every port's link, so that no change is lost
// while the AgentX master is away: notifications made then are held back
// (a subagent without a master sends them nowhere), and once the agent is
// registered again every port whose state differs from the last one told
// is sent its notification. A port is first known in the state of the
// first sample that lists it, and sends nothing for that.
#ifndef TALLIX_SNMP_AGENT_LINK_LEDGER_H
#define TALLIX_SNMP_AGENT_LINK_LEDGER_H

#include <cstdint>
#include <map>
#include <vector>

#include "link_notifications.h"
#include "port_sample.h"

namespace tallix::snmp {

enum class MasterState {
  kAway,  // no session with the master (never opened, or closed)
  kJustRegistered,  // registered since the last call
  kRegistered,
};

class LinkLedger {
 public:
  // The notifications to send now: `fresh` are those the latest samples
  // told, `now` the current sample (null: none yet). Away, nothing; once
  // registered again, `fresh` and then one for each port whose state
  // differs from what was told.
  std::vector<LinkNotification> to_send(std::vector<LinkNotification> fresh, const Sample* now,
                                        MasterState master);

  // Notifications held back since the master went away; and of those sent
  // at the last registration, how many were for changes made meanwhile.
  uint64_t held() const { return held_; }
  uint64_t caught_up() const { return caught_up_; }

 private:
  std::map<uint32_t, bool> told_;  // the service's if_index: oper up
  uint64_t held_ = 0;
  uint64_t caught_up_ = 0;
};

}  // namespace tallix::snmp

#endif
