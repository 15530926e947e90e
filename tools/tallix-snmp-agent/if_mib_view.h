// The IF-MIB objects the agent serves, built from one sample: ifNumber and
// ifTable under interfaces (1.3.6.1.2.1.2), ifXTable (1.3.6.1.2.1.31.1.1)
// and ifTableLastChange (1.3.6.1.2.1.31.1.5.0), in OID order for GET and
// GETNEXT.
//
// ifIndex map: the ports of the chassis in if_index order are numbered 1,
// 2, 3, ...: the Ethernet ports slot by slot and port by port first (their
// type code 0x1A is below a port-channel's 0x22), then the port-channels by
// number. The map is dense and stays the same as long as the chassis does;
// ifTableLastChange says when it last changed.
//
// ifAdminStatus and ifOperStatus are the port manager's states, up(1) or
// down(2) (up where the switch has no port manager that answers);
// ifLastChange is sysUpTime when the port entered its operational state
// (0 when that was before snmpd started, or never since the service did).
#ifndef TALLIX_SNMP_AGENT_IF_MIB_VIEW_H
#define TALLIX_SNMP_AGENT_IF_MIB_VIEW_H

#include <cstdint>
#include <vector>

#include "mib_value.h"
#include "port_sample.h"

namespace tallix::snmp {

// The TimeTicks the view carries: sysUpTime (1/100 s) of the master, which
// net-snmp keeps the subagent's uptime in step with.
struct IfMibMarks {
  uint32_t table_last_change = 0;  // ifTableLastChange: the port set last changed
  uint32_t counter_discontinuity = 0;  // ifCounterDiscontinuityTime: the service's start
  // The service's start in sysUpTime, before snmpd's start too (negative):
  // the base of ifLastChange, whose service times count from it.
  int64_t service_start = 0;
};

// ifLastChange of a port: its last operational change in sysUpTime.
uint32_t last_change_ticks(const PortSample& port, const IfMibMarks& marks);

// Follows the samples a poll takes, one after the other, and keeps the
// marks: the service's start as last seen moves when the service restarted
// (its clock went back, or a port's counter went down, or after an outage
// the start reckoned from its clock is more than a second off the last
// one), the table's last change when the port set differs from the
// previous sample's. A master that restarted (sysUpTime went back) starts
// a new timeline: what happened before it is time 0.
class MarkTracker {
 public:
  // `after_outage`: the service failed to answer since the previous sample.
  const IfMibMarks& observe(const Sample& sample, uint32_t now_ticks, bool after_outage = false);
  const IfMibMarks& marks() const { return marks_; }

 private:
  bool seen_ = false;
  uint32_t last_ticks_ = 0;
  Sample last_;
  IfMibMarks marks_;
};

class IfMibView {
 public:
  IfMibView() = default;  // no instances
  IfMibView(const Sample& sample, const IfMibMarks& marks);

  const MibEntry* find(const Oid& oid) const;
  // The first entry after `oid` in OID order, or null.
  const MibEntry* next_after(const Oid& oid) const;
  const std::vector<MibEntry>& entries() const { return entries_; }

 private:
  std::vector<MibEntry> entries_;
};

// The subtrees the agent registers with the master.
extern const Oid kInterfacesOid;  // 1.3.6.1.2.1.2
extern const Oid kIfXTableOid;  // 1.3.6.1.2.1.31.1.1
extern const Oid kIfTableLastChangeOid;  // 1.3.6.1.2.1.31.1.5

}  // namespace tallix::snmp

#endif
