// IF-MIB's linkDown and linkUp notifications, from two samples one after
// the other: each port whose operational changes count moved since the
// earlier sample sends what happened. One change sends the notification of
// its new state; more than one between two polls (a flap shorter than the
// poll) ending in the state it started in sends both, the other state's
// first, so a manager sees the flap; an odd number sends the new state's.
// A service that restarted (the count went back) sends the new state where
// it differs. Ports that are new in the later sample send nothing.
#ifndef TALLIX_SNMP_AGENT_LINK_NOTIFICATIONS_H
#define TALLIX_SNMP_AGENT_LINK_NOTIFICATIONS_H

#include <cstdint>
#include <vector>

#include "mib_value.h"
#include "port_sample.h"

namespace tallix::snmp {

struct LinkNotification {
  bool up = false;  // linkUp, else linkDown
  uint32_t if_mib_index = 0;  // the port's ifIndex
  bool admin_up = true;  // the ifAdminStatus and ifOperStatus it carries
  bool oper_up = true;
  uint32_t port = 0;  // the service's if_index of the port
};

std::vector<LinkNotification> link_notifications(const Sample& before, const Sample& after);

// snmpTrapOID.0, linkDown and linkUp (1.3.6.1.6.3.1.1.5.3 and .4).
extern const Oid kSnmpTrapOid;
extern const Oid kLinkDownOid;
extern const Oid kLinkUpOid;

// The notification's variables after snmpTrapOID.0: ifIndex, ifAdminStatus
// and ifOperStatus of the port.
std::vector<MibEntry> link_notification_variables(const LinkNotification& n);

}  // namespace tallix::snmp

#endif
