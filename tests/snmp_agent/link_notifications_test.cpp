// Which link notifications two samples give, and ifLastChange.
#include <gtest/gtest.h>

#include "if_mib_view.h"
#include "link_notifications.h"

namespace tallix::snmp {
namespace {

Sample one_port(bool oper_up, uint64_t changes, bool known = true) {
  PortSample p;
  p.if_index = 0x1A010005;
  p.state_known = known;
  p.oper_up = oper_up;
  p.admin_up = true;
  p.oper_changes = changes;
  p.last_change_ns = 20'000'000'000;
  Sample s;
  s.ports.push_back(p);
  return s;
}

// The word is the notification's direction, the digit the oper state it carries: 1 for up, 2 for
// down.
std::string told(const std::vector<LinkNotification>& ns) {
  std::string out;
  for (const auto& n : ns) out += std::string(n.up ? "up" : "down") + (n.oper_up ? "/1 " : "/2 ");
  return out;
}

TEST(LinkNotifications, EachChangeSinceThePreviousSampleIsTold) {
  struct Case {
    const char* what;
    Sample before, after;
    const char* want;
  };
  // With the state unchanged the count decides: 4 to 6 tells a down and an up. From 4 to 7 ending
  // down, three changes give a single down. A count that falls, as 9 to 1 or 9 to 0, cannot say
  // how many changes there were, so just a differing state is told.
  for (const Case& c : std::vector<Case>{
           {"no change", one_port(true, 4), one_port(true, 4), ""},
           {"went down", one_port(true, 4), one_port(false, 5), "down/2 "},
           {"came up", one_port(false, 5), one_port(true, 6), "up/1 "},
           {"a flap shorter than the poll", one_port(true, 4), one_port(true, 6), "down/2 up/1 "},
           {"down, up, down", one_port(true, 4), one_port(false, 7), "down/2 "},
           {"a restarted service, another state", one_port(true, 9), one_port(false, 1), "down/2 "},
           {"a restarted service, the same state", one_port(true, 9), one_port(true, 0), ""},
           {"no port manager", one_port(true, 0, false), one_port(true, 0, false), ""},
       })
    EXPECT_EQ(told(link_notifications(c.before, c.after)), c.want) << c.what;
  // A down notification for ifIndex 5 with admin up and oper down: the index ends each row's OID,
  // and the states become 1 and 2.
  const auto vars = link_notification_variables(LinkNotification{false, 5, true, false});
  ASSERT_EQ(vars.size(), 3u);
  EXPECT_EQ(oid_text(vars[0].oid), "1.3.6.1.2.1.2.2.1.1.5");
  EXPECT_EQ(vars[1].value.number, 1u);
  EXPECT_EQ(oid_text(vars[2].oid), "1.3.6.1.2.1.2.2.1.8.5");
  EXPECT_EQ(vars[2].value.number, 2u);
}

TEST(LinkNotifications, IfLastChangeIsTheChangeInSysUpTimeAndZeroBeforeIt) {
  const PortSample p = one_port(false, 1).ports[0];  // changed at 20 s of the service's clock
  IfMibMarks marks;
  marks.service_start = 500;  // the service started 5 s after snmpd
  // 20 s are 2000 ticks of 10 ms; the service's start adds 500.
  EXPECT_EQ(last_change_ticks(p, marks), 2500u);
  marks.service_start = -1000;  // 10 s before snmpd
  EXPECT_EQ(last_change_ticks(p, marks), 1000u);
  marks.service_start = -3000;  // the change came before snmpd started
  // 2000 - 3000 is negative and is held at 0 instead of wrapping as unsigned.
  EXPECT_EQ(last_change_ticks(p, marks), 0u);
  PortSample never = p;
  // With no change counted, last_change_ns is ignored; it would otherwise give 2500 again.
  never.oper_changes = 0;
  marks.service_start = 500;
  EXPECT_EQ(last_change_ticks(never, marks), 0u);
}

}  // namespace
}  // namespace tallix::snmp
