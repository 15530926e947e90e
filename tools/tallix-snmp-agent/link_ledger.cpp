/*
 * Compares what each port was last told with the current sample when the agent registers. While
 * the master is away, fresh notifications are only counted, and known entries of told_ keep their
 * old state, which is how the difference shows later.
 */
#include "link_ledger.h"

namespace tallix::snmp {

std::vector<LinkNotification> LinkLedger::to_send(std::vector<LinkNotification> fresh, const Sample* now,
                                                  MasterState master) {
  if (now != nullptr) {
    for (const PortSample& p : now->ports) {
      // emplace never overwrites: a port told up and now down stays recorded as up.
      if (p.state_known) told_.emplace(p.if_index, p.oper_up);
    }
  }
  if (master == MasterState::kAway) {
    held_ += fresh.size();
    return {};
  }
  for (const LinkNotification& n : fresh) told_[n.port] = n.up;
  if (master == MasterState::kJustRegistered) {
    caught_up_ = 0;
    if (now != nullptr) {
      uint32_t if_mib_index = 0;
      for (const PortSample& p : now->ports) {
        // Counted before the skip, so ports of unknown state keep their number.
        ++if_mib_index;
        if (!p.state_known) continue;
        bool& told = told_[p.if_index];
        if (told == p.oper_up) continue;
        told = p.oper_up;
        fresh.push_back(LinkNotification{p.oper_up, if_mib_index, p.admin_up, p.oper_up, p.if_index});
        ++caught_up_;
      }
    }
    held_ = 0;
  }
  return fresh;
}

}  // namespace tallix::snmp
