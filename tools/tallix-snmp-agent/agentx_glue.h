// The net-snmp side of the agent: an AgentX subagent that registers the
// IF-MIB subtrees with the master and answers GET and GETNEXT (GETBULK is
// turned into GETNEXTs by net-snmp) from the view the poll hands it.
#ifndef TALLIX_SNMP_AGENT_AGENTX_GLUE_H
#define TALLIX_SNMP_AGENT_AGENTX_GLUE_H

#include <atomic>
#include <functional>
#include <string>

#include "if_mib_view.h"
#include "link_ledger.h"
#include "link_notifications.h"

namespace tallix::snmp {

struct AgentXSettings {
  std::string socket;  // the master's AgentX socket; empty: net-snmp's default
  int ping_interval_s = 5;  // how often the master is pinged; 0: never, and never looked for again
};

// While the master is away (its session closed, or never opened) it is
// looked for again this often, whatever the ping interval.
constexpr int kReconnectSeconds = 1;

// Called once per request PDU: the view to answer it from.
using ViewSource = std::function<const IfMibView&()>;

// The subagent's uptime in 1/100 s, the base of the view's TimeTicks: net-snmp
// sets it to the master's sysUpTime at every response the master sends.
uint32_t agent_uptime_ticks();

// Called about once a second and at once after every registration with the
// master, between requests: the notifications to send to the master (which
// forwards them to its trap sinks). Those returned while it is away are
// dropped.
using NotificationSource = std::function<std::vector<LinkNotification>(MasterState)>;

using LogLine = std::function<void(const std::string&)>;

// Runs the subagent until `stop` is set (checked at least once a second).
// Returns false with the reason when it could not start.
// Each loss of the master's session and each registration again is logged.
bool run_subagent(const AgentXSettings& settings, ViewSource view, const NotificationSource& notifications,
                  const LogLine& log, const std::atomic<bool>& stop, std::string* error);

}  // namespace tallix::snmp

#endif
