#include "link_notifications.h"

#include <algorithm>

namespace tallix::snmp {

const Oid kSnmpTrapOid = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const Oid kLinkDownOid = {1, 3, 6, 1, 6, 3, 1, 1, 5, 3};
const Oid kLinkUpOid = {1, 3, 6, 1, 6, 3, 1, 1, 5, 4};

std::vector<LinkNotification> link_notifications(const Sample& before, const Sample& after) {
  std::vector<LinkNotification> out;
  auto b = before.ports.begin();
  uint32_t if_mib_index = 0;
  for (const PortSample& p : after.ports) {
    ++if_mib_index;
    while (b != before.ports.end() && b->if_index < p.if_index) ++b;
    if (b == before.ports.end() || b->if_index != p.if_index || !p.state_known || !b->state_known) continue;
    const LinkNotification now{p.oper_up, if_mib_index, p.admin_up, p.oper_up, p.if_index};
    if (p.oper_changes < b->oper_changes) {  // a restarted service: its count began again
      if (p.oper_up != b->oper_up) out.push_back(now);
      continue;
    }
    const uint64_t moved = p.oper_changes - b->oper_changes;
    if (moved == 0) continue;
    if (moved % 2 == 0) {
      // Down and up again (or up and down) between two polls: the state it
      // passed through first. Its admin state then is not known: the
      // present one is what the manager is told.
      out.push_back(LinkNotification{!p.oper_up, if_mib_index, p.admin_up, !p.oper_up, p.if_index});
    }
    out.push_back(now);
  }
  return out;
}

std::vector<MibEntry> link_notification_variables(const LinkNotification& n) {
  auto column = [&n](uint32_t c) { return Oid{1, 3, 6, 1, 2, 1, 2, 2, 1, c, n.if_mib_index}; };
  return {MibEntry{column(1), MibValue::integer(n.if_mib_index)},
          MibEntry{column(7), MibValue::integer(n.admin_up ? 1 : 2)},
          MibEntry{column(8), MibValue::integer(n.oper_up ? 1 : 2)}};
}

}  // namespace tallix::snmp
