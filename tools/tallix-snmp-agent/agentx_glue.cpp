#include "agentx_glue.h"

// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
// clang-format on

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace tallix::snmp {

namespace {

constexpr const char* kAppName = "tallix-snmp-agent";

// The poll's view, asked for at every handler call: the cache decides
// whether that costs a request to the service.
ViewSource g_view;

// The session with the master as net-snmp's callbacks tell it: opened (the
// subtrees registered right after), closed by the master or dropped after
// an unanswered ping.
struct MasterLink {
  bool registered = false;
  bool just_registered = false;
  bool lost = false;  // since the loop last looked
  int registrations = 0;
  int ping_interval_s = 0;
  std::chrono::steady_clock::time_point lost_at{};
};
MasterLink g_master;

int on_session_open(int, int, void*, void*) {
  g_master.registered = true;
  g_master.just_registered = true;
  ++g_master.registrations;
  // net-snmp registers the ping alarm next, with this interval.
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                     g_master.ping_interval_s);
  return 0;
}

int on_session_close(int, int, void*, void*) {
  if (g_master.registered) {
    g_master.lost = true;
    g_master.lost_at = std::chrono::steady_clock::now();
  }
  g_master.registered = false;
  return 0;
}

// net-snmp looks for a master that is away with the same interval as it
// pings one that is there: outside the ping alarm's registration it is the
// reconnection's, so that a master that comes back is found within that.
void use_reconnect_interval() {
  if (g_master.ping_interval_s > 0)
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL, kReconnectSeconds);
}

std::string seconds_text(std::chrono::steady_clock::duration d) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", std::chrono::duration<double>(d).count());
  return text;
}

Oid to_oid(const oid* name, size_t len) { return Oid(name, name + len); }

bool under(const Oid& o, const oid* root, size_t root_len) {
  if (o.size() < root_len) return false;
  for (size_t i = 0; i < root_len; ++i) {
    if (o[i] != root[i]) return false;
  }
  return true;
}

void set_value(netsnmp_variable_list* vb, const MibValue& v) {
  switch (v.type) {
    case MibValue::Type::kInteger: {
      long n = static_cast<long>(v.number);
      snmp_set_var_typed_value(vb, ASN_INTEGER, &n, sizeof n);
      break;
    }
    case MibValue::Type::kOctets:
      snmp_set_var_typed_value(vb, ASN_OCTET_STR, v.octets.data(), v.octets.size());
      break;
    case MibValue::Type::kCounter32:
    case MibValue::Type::kGauge32:
    case MibValue::Type::kTimeTicks: {
      u_long n = static_cast<u_long>(v.number);
      u_char type = v.type == MibValue::Type::kCounter32 ? ASN_COUNTER
                    : v.type == MibValue::Type::kGauge32 ? ASN_GAUGE
                                                         : ASN_TIMETICKS;
      snmp_set_var_typed_value(vb, type, &n, sizeof n);
      break;
    }
    case MibValue::Type::kCounter64: {
      struct counter64 c;
      c.high = static_cast<u_long>(v.number >> 32);
      c.low = static_cast<u_long>(v.number & 0xFFFFFFFFu);
      snmp_set_var_typed_value(vb, ASN_COUNTER64, &c, sizeof c);
      break;
    }
  }
}

int handle_ifmib(netsnmp_mib_handler*, netsnmp_handler_registration* reg, netsnmp_agent_request_info* reqinfo,
                 netsnmp_request_info* requests) {
  const IfMibView& view = g_view();
  for (netsnmp_request_info* r = requests; r != nullptr; r = r->next) {
    if (r->processed) continue;
    netsnmp_variable_list* vb = r->requestvb;
    Oid asked = to_oid(vb->name, vb->name_length);
    switch (reqinfo->mode) {
      case MODE_GET: {
        const MibEntry* e = view.find(asked);
        if (e == nullptr || !under(e->oid, reg->rootoid, reg->rootoid_len)) {
          netsnmp_set_request_error(reqinfo, r, SNMP_NOSUCHINSTANCE);
        } else {
          set_value(vb, e->value);
        }
        break;
      }
      case MODE_GETNEXT: {
        const MibEntry* e = view.next_after(asked);
        if (e != nullptr && under(e->oid, reg->rootoid, reg->rootoid_len)) {
          std::vector<oid> name(e->oid.begin(), e->oid.end());
          snmp_set_var_objid(vb, name.data(), name.size());
          set_value(vb, e->value);
        }
        // Nothing set: net-snmp goes on past this subtree.
        break;
      }
      default: netsnmp_set_request_error(reqinfo, r, SNMP_ERR_NOTWRITABLE); break;
    }
  }
  return SNMP_ERR_NOERROR;
}

void send_notification(const LinkNotification& n) {
  netsnmp_variable_list* vars = nullptr;
  std::vector<oid> trap(kSnmpTrapOid.begin(), kSnmpTrapOid.end());
  const Oid& which = n.up ? kLinkUpOid : kLinkDownOid;
  std::vector<oid> value(which.begin(), which.end());
  snmp_varlist_add_variable(&vars, trap.data(), trap.size(), ASN_OBJECT_ID,
                            reinterpret_cast<const u_char*>(value.data()), value.size() * sizeof(oid));
  for (const MibEntry& e : link_notification_variables(n)) {
    std::vector<oid> name(e.oid.begin(), e.oid.end());
    long v = static_cast<long>(e.value.number);
    snmp_varlist_add_variable(&vars, name.data(), name.size(), ASN_INTEGER,
                              reinterpret_cast<const u_char*>(&v), sizeof v);
  }
  send_v2trap(vars);
  snmp_free_varbind(vars);
}

bool register_subtree(const char* name, const Oid& root) {
  std::vector<oid> o(root.begin(), root.end());
  netsnmp_handler_registration* reg =
      netsnmp_create_handler_registration(name, handle_ifmib, o.data(), o.size(), HANDLER_CAN_RONLY);
  return reg != nullptr && netsnmp_register_handler(reg) == MIB_REGISTERED_OK;
}

}  // namespace

uint32_t agent_uptime_ticks() { return static_cast<uint32_t>(netsnmp_get_agent_uptime()); }

bool run_subagent(const AgentXSettings& settings, ViewSource view, const NotificationSource& notifications,
                  const LogLine& log, const std::atomic<bool>& stop, std::string* error) {
  g_view = std::move(view);
  snmp_enable_stderrlog();
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
  // No configuration or persistent files of our own: everything comes from
  // the command line, and nothing is written on the way out.
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
  netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
  if (!settings.socket.empty()) {
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, settings.socket.c_str());
  }
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                     settings.ping_interval_s);
  // The agent names every OID by number: it loads no MIB files (Debian
  // ships few, and every missing one would be a line in the log).
  setenv("MIBS", "", 0);
  setenv("MIBDIRS", "", 0);
  if (init_agent(kAppName) != 0) {
    *error = "cannot initialise the net-snmp agent library";
    return false;
  }
  if (!register_subtree("tallixInterfaces", kInterfacesOid) ||
      !register_subtree("tallixIfXTable", kIfXTableOid) ||
      !register_subtree("tallixIfTableLastChange", kIfTableLastChangeOid)) {
    *error = "cannot register the IF-MIB subtrees";
    snmp_shutdown(kAppName);
    return false;
  }
  // init_agent sets its own default ping interval: ours goes in after it,
  // before init_snmp opens the session with the master.
  netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                     settings.ping_interval_s);
  g_master.ping_interval_s = settings.ping_interval_s;
  // Every failed attempt to reach the master would be a warning of
  // net-snmp's: the agent says it once, when the master is first missed.
  netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_NO_CONNECTION_WARNINGS, 1);
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, on_session_open, nullptr);
  snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, on_session_close, nullptr);
  use_reconnect_interval();
  init_snmp(kAppName);
  const std::string looking = "looking for it every " + std::to_string(kReconnectSeconds) + " s";
  if (!g_master.registered) log("no AgentX master answers yet: " + looking);
  while (!stop.load()) {
    // Blocks at most a second, so that a stop request is seen soon; a
    // signal cuts the wait short.
    struct timeval tv = {1, 0};
    int numfds = 0;
    fd_set fds;
    FD_ZERO(&fds);
    int block = 0;
    snmp_select_info(&numfds, &fds, &tv, &block);
    if (block == 1 || tv.tv_sec > 1) tv = {1, 0};
    int n = select(numfds, &fds, nullptr, nullptr, &tv);
    if (n > 0) {
      snmp_read(&fds);
    } else if (n == 0) {
      snmp_timeout();
    }
    run_alarms();
    netsnmp_check_outstanding_agent_requests();
    use_reconnect_interval();
    if (g_master.lost) {
      g_master.lost = false;
      log("the AgentX master's session is gone: " + looking +
          "; link changes meanwhile are sent once registered again");
    }
    MasterState state = g_master.registered ? MasterState::kRegistered : MasterState::kAway;
    if (g_master.just_registered) {
      g_master.just_registered = false;
      state = MasterState::kJustRegistered;
      log(g_master.registrations == 1
              ? std::string("registered with the AgentX master")
              : "registered with the AgentX master again, " +
                    seconds_text(std::chrono::steady_clock::now() - g_master.lost_at) +
                    " after its session was lost");
    }
    if (notifications) {
      std::vector<LinkNotification> told = notifications(state);
      if (state != MasterState::kAway)
        for (const LinkNotification& each : told) send_notification(each);
    }
  }
  snmp_shutdown(kAppName);
  return true;
}

}  // namespace tallix::snmp
