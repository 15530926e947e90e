#include "handler_commands.h"

#include <cerrno>
#include <string>

#include "command_report.h"
#include "counter_fetch.h"
#include "failure_text.h"
#include "handler_verdict.h"
#include "iflist.h"
#include "interrupt.h"
#include "output.h"
#include "output_capture.h"
#include "summary_views.h"
#include "tallix/client.h"
#include "tallix/constants.h"
#include "tallix/handlers.h"
#include "tallix_platform/cli_command.h"
#include "units.h"
#include "wall_clock.h"

namespace tallix::shell {

namespace {

namespace p = tallix::platform;
namespace attr = tallix::platform::cli_attr;
namespace cmdword = tallix::platform::cli_cmdword;
using Handler = int (*)(CliContext*);

// Handlers write operator messages with printf and their reply through
// cli_print_flush, both to standard output: the shell takes that text as it
// comes, in the order it was made, and reads the verdict from it before it
// passes it on. Reply text that the command left unsent (the diagnostics
// facilities print into the reply and leave sending it to the framework)
// goes out when the command ends, as the framework sends a command's reply.
int call_handler(p::CliCommand& cmd, Handler handler, std::string* text) {
  int rc = 0;
  bool captured = false;
  *text = capture_stdout(
      [&] {
        rc = cmd.run(handler);
        if (!cmd.pending_text().empty()) cli_print_flush(cmd.request());
      },
      &captured);
  return rc;
}

struct HandlerCall {
  Handler handler;
  uint32_t cmd_word = 0;
};

HandlerCall handler_for(const ParsedCommand& c) {
  switch (c.cmd) {
    case Cmd::kShowIntf: return {show_intf_counters};
    case Cmd::kClearIntf:
    case Cmd::kClearAllIntf: return {clear_intf_counters};
    case Cmd::kSetRate: return {set_tallix_port_rate};
    case Cmd::kShowVlanWalk:
    case Cmd::kShowVlanList: return {show_vlan_counters};
    case Cmd::kClearVlanAll:
    case Cmd::kClearVlanList: return {tallix_clear_vlan};
    case Cmd::kMemstats: return {tallix_cli_show_memstats};
    case Cmd::kFsmLog: return {tallix_cli_show_fsmlog, cmdword::kFsmLog};
    case Cmd::kDebugAll: return {tallix_cli_debug_show_all, cmdword::kDebugAll};
    case Cmd::kDebugBrief: return {tallix_cli_debug_show_all, cmdword::kDebugBrief};
    case Cmd::kDebugId: return {tallix_cli_debug_show_all, cmdword::kDebugById};
    case Cmd::kHistSysevents: return {tallix_qorth_show_hist_sysev, cmdword::kHistoryService};
    case Cmd::kHistDebug: return {tallix_qorth_show_hist_debug, cmdword::kHistoryService};
    default: return {nullptr};
  }
}

// The arguments each handler reads, by the attribute ids it asks for.
void add_arguments(p::CliCommand& cmd, const ParsedCommand& c) {
  switch (c.cmd) {
    case Cmd::kShowIntf:  // read as the first argument
    case Cmd::kClearIntf: cmd.arg_u32(attr::kClearInterface, c.port.if_index); break;
    case Cmd::kClearAllIntf: cmd.keyword(attr::kClearAllInterfaces); break;
    case Cmd::kSetRate:
      cmd.arg_u32(attr::kRateInterface, c.port.if_index).arg_u32(attr::kRate, c.number);
      break;
    case Cmd::kShowVlanList:
    case Cmd::kClearVlanList: cmd.vlan_ranges(attr::kVlanRangeList, c.vlans); break;
    case Cmd::kFsmLog:
    case Cmd::kDebugId:
      if (c.has_number) cmd.arg_u32(attr::kDumpId, c.number);
      break;
    default: break;
  }
}

bool handler_result_ok(const ParsedCommand& c, int rc) {
  if (rc == 0) return true;
  // A walk whose last record says it was the last ends with this code: the
  // whole table was shown.
  return c.cmd == Cmd::kShowVlanWalk && static_cast<uint32_t>(rc) == TALLIX_E_NO_MORE;
}

// The VLANs a list names that the show's handler found: it prints a line
// for each one the table lacks.
size_t shown_vlans(const VlanRanges& vlans, std::string_view text) {
  size_t listed = 0;
  for (const auto& [a, b] : vlans) listed += static_cast<size_t>(b - a + 1);
  size_t missing = 0;
  for (size_t at = text.find(" not found in current VLAN database"); at != std::string_view::npos;
       at = text.find(" not found in current VLAN database", at + 1))
    ++missing;
  return missing >= listed ? 0 : listed - missing;
}

}  // namespace

Outcome run_handler(Session& s, const ParsedCommand& c) {
  // A list of VLANs is satisfied by any VLAN of the table: ids it spans that
  // are not configured are passed over, by show and clear alike. A list that
  // names none of them fails (and a clear of it sends nothing).
  size_t present = 0;
  if (c.cmd == Cmd::kClearVlanList || c.cmd == Cmd::kClearVlanAll) {
    Sample sample;
    const uint32_t rc =
        sample_vlans(s.xport_handle, c.cmd == Cmd::kClearVlanAll ? VlanRanges{} : c.vlans, *s.pacer, &sample);
    if (rc != 0) return client_failure(s, c, rc);
    present = sample.records.count();
    if (present == 0 && c.cmd == Cmd::kClearVlanList) return failed(s, c, none_present(c.vlans), ENOENT);
  }
  const HandlerCall call = handler_for(c);
  p::CliCommand cmd(s.xport_handle, call.cmd_word);
  add_arguments(cmd, c);
  std::string text;
  const int rc = call_handler(cmd, call.handler, &text);
  put_text(text);
  if (interrupted()) return Outcome::kInterrupted;
  if (!handler_result_ok(c, rc))
    return failed(s, c, result_reason(static_cast<uint32_t>(rc)), static_cast<uint32_t>(rc));
  uint32_t refusal_code = TALLIX_E_FAILED;
  const std::string refusal = failure_in_handler_text(c.cmd, text, &refusal_code);
  if (!refusal.empty()) return failed(s, c, refusal, refusal_code);
  if (c.cmd == Cmd::kShowVlanList && shown_vlans(c.vlans, text) == 0)
    return failed(s, c, none_present(c.vlans));
  // The handler's text is the service's counters; say where the local view is.
  int64_t taken = 0;
  if (c.cmd == Cmd::kShowIntf && s.baselines != nullptr &&
      s.baselines->has(TALLIX_KEY_INTF, c.port.if_index, &taken))
    put("(" + c.port.name + " has a local baseline from " + local_time_text(taken) +
        ": these are the service's counters; '| json' and the one-line views count from the baseline)\n");
  // What a clear did, in a line of the shell's own after the handler's.
  if (c.cmd == Cmd::kClearIntf) put("cleared 1 interface\n");
  if (c.cmd == Cmd::kClearAllIntf)
    put("cleared " + counted(s.ports.size(), "interface", "interfaces") + "\n");
  if (c.cmd == Cmd::kClearVlanList || c.cmd == Cmd::kClearVlanAll)
    put("cleared " + counted(present, "VLAN", "VLANs") + "\n");
  return Outcome::kHandled;
}

// Clear and set-rate over several interfaces: one request of their ranges
// through the client API (the handlers take one interface).
Outcome run_port_list(Session& s, const ParsedCommand& c) {
  const IfIndexRanges ranges(if_ranges_of(c.port_list));
  const size_t n = c.port_list.size();
  if (c.cmd == Cmd::kClearIntf) {
    const uint32_t rc = tallix_clear_intf_counters(s.xport_handle, ranges.get());
    if (rc != 0) return failed(s, c, "the clear failed (" + code_text(rc) + ")", rc);
    put("cleared " + counted(n, "interface", "interfaces") + "\n");
  } else {
    const uint32_t rc = tallix_set_port_rate(s.xport_handle, ranges.get(), c.number);
    if (rc != 0) return failed(s, c, "the rate failed (" + code_text(rc) + ")", rc);
    put("sampling interval " + std::to_string(c.number) + " set on " + counted(n, "interface", "interfaces") +
        "\n");
  }
  return Outcome::kHandled;
}

}  // namespace tallix::shell
