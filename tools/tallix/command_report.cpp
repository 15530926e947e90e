/*
 * Puts a parsed command back into words and reports the ones that do not succeed. client_failure()
 * goes through failed(), which calls command_words() only when the failure is printed at once and
 * not kept in the session. VLAN lists are cut by echo() before they enter a message.
 */
#include "command_report.h"

#include "echo.h"
#include "failure_text.h"
#include "iflist.h"
#include "interrupt.h"
#include "output.h"
#include "units.h"

namespace tallix::shell {

std::string vlan_list_text(const VlanRanges& vlans) {
  std::string list;
  for (const auto& [a, b] : vlans)
    list += (list.empty() ? "" : ",") + std::to_string(a) + (a == b ? "" : "-" + std::to_string(b));
  return list;
}

std::string command_words(const ParsedCommand& c) {
  std::string out;
  for (const auto& e : c.def->elems) {
    // A watched command is named without its repeat words, so its failure reads like that of a
    // single run.
    if (e.slot == Slot::kWatchSeconds || std::string_view(e.text) == "watch") continue;
    if (!out.empty()) out += ' ';
    if (e.kind == ElemKind::kInterface)
      out += c.port_list.size() > 1 ? echo(describe_list(c.port_list)) : c.port.name;
    else if (e.kind == ElemKind::kVlanList)
      out += echo(vlan_list_text(c.vlans));
    else if (e.kind == ElemKind::kNumber)
      out += std::to_string(c.number);
    else
      out += e.text;
  }
  return out;
}

std::string none_present(const VlanRanges& vlans) {
  const std::string list = echo(vlan_list_text(vlans));
  // 10-11 is one range but two VLANs, so it takes the plural wording.
  const bool one = vlans.size() == 1 && vlans.front().first == vlans.front().second;
  return one ? "no VLAN " + list + " in the service's table"
             : "none of VLANs " + list + " is in the service's table";
}

Outcome failed(Session& s, const ParsedCommand& c, const std::string& reason, uint32_t code) {
  if (s.keep_failure) {
    s.failure = reason;
    s.failure_code = code;
  } else {
    report_failure(s.where, command_words(c), reason);
  }
  return Outcome::kFailed;
}

Outcome client_failure(Session& s, const ParsedCommand& c, uint32_t rc) {
  // Tested before rc, so a call that fails after Ctrl-C is not reported as a service failure.
  if (interrupted()) return Outcome::kInterrupted;
  return failed(s, c, result_reason(rc), rc);
}

void put_text(const std::string& text) {
  put(text);
  if (!text.empty() && text.back() != '\n') put("\n");
}

}  // namespace tallix::shell
