#include "dispatch.h"

#include <cctype>

#include "command_report.h"
#include "echo.h"
#include "failure_text.h"
#include "handler_commands.h"
#include "help.h"
#include "json_output.h"
#include "local_clear.h"
#include "output.h"
#include "output_filter.h"
#include "pager.h"
#include "port_descriptions.h"
#include "port_state_commands.h"
#include "summary_command.h"
#include "units.h"
#include "watch.h"

namespace tallix::shell {

Outcome run_once(Session& s, const ParsedCommand& c, bool json, Sample* previous) {
  if (c.cmd == Cmd::kNoErrorCounters) {
    put(kNoErrorCountersText);
    return Outcome::kHandled;
  }
  // The bare form clears every interface: at the prompt, once confirmed.
  if (c.cmd == Cmd::kClearAllIntf && !c.local && c.def->elems.size() == 2 && s.confirm &&
      !s.confirm("Clear the counters of every interface (" +
                 counted(s.ports.size(), "interface", "interfaces") + ")? [confirm] ")) {
    put("nothing cleared\n");
    return Outcome::kHandled;
  }
  if (c.local) return json ? run_json_result(s, c, run_local_clear) : run_local_clear(s, c);
  if (is_port_change(c.cmd)) return run_port_change(s, c, json);
  if (is_description_change(c.cmd)) return run_description_change(s, c, json);
  if (c.cmd == Cmd::kShowIntfStatus) return run_port_status(s, c, json);
  const bool several = (c.cmd == Cmd::kClearIntf || c.cmd == Cmd::kSetRate) && listed_ports(c);
  if (json && (c.def->flags & kJsonResult) != 0 && !s.keep_failure)
    return run_json_result(s, c, several ? run_port_list : run_handler);
  if (several) return run_port_list(s, c);
  if (is_summary(c, json)) return run_summary(s, c, json, previous);
  return run_handler(s, c);
}

std::string json_filter_refusal(const ParsedCommand& c) {
  bool choose_rows = false;
  for (const auto& f : c.filters) {
    if (f.after_json) continue;
    if (f.kind == OutputFilter::kCount)
      return "'| count' before JSON does not combine with it: put it after '| json', or count with jq";
    choose_rows = true;
  }
  if (choose_rows && !is_summary(c, true))
    return "text filters before JSON choose rows of show interface and show vlan counters, and this command "
           "has none: put them after '| json'";
  return "";
}

namespace {

Outcome run_unpaged(Session& s, const ParsedCommand& c) {
  // A parsed command always has its definition (c.def).
  const bool json = c.json || (s.json && (c.def->flags & (kJsonOk | kJsonResult)) != 0);
  // Text filters with JSON choose rows: the records whose line of the table
  // they keep. Elsewhere they do not combine.
  if (json) {
    const std::string why = json_filter_refusal(c);
    if (!why.empty()) return failed(s, c, why);
  }
  if (c.watch) return run_watch(s, c, json, run_once);
  if (c.filters.empty()) return c.cmd == Cmd::kHelp ? run_help(s, c) : run_once(s, c, json, nullptr);
  // The whole output through the filters, then out.
  Outcome o;
  std::string text, errors;
  {
    CollectedOutput collected;
    o = c.cmd == Cmd::kHelp ? run_help(s, c) : run_once(s, c, json, nullptr);
    text = collected.take();
    errors = collected.take_errors();
  }
  put(apply_filters(c.filters, text, json));
  put_error(errors);
  return o;
}

}  // namespace

Outcome run_command(Session& s, const ParsedCommand& c) {
  if (c.cmd == Cmd::kExit) return Outcome::kExit;
  if (c.cmd == Cmd::kTerminalLength) {
    s.page_lines = static_cast<int>(c.number);
    return Outcome::kHandled;
  }
  // A watch redraws in place; everything else may be a page or more.
  if (!s.pager || c.watch || s.page_lines == 0) return run_unpaged(s, c);
  // What failed is told after the text, as when it is not paged.
  Outcome o;
  std::string text, errors;
  {
    CollectedOutput collected;
    o = run_unpaged(s, c);
    text = collected.take();
    errors = collected.take_errors();
  }
  if (!page(s, text)) put(text);
  put_error(errors);
  return o;
}

namespace {

// Lines that need no statistics service: help, the grammar, leaving.
bool needs_service(const ParseResult& r) {
  return r.status == ParseResult::kOk && r.command.cmd != Cmd::kHelp && r.command.cmd != Cmd::kExit &&
         r.command.cmd != Cmd::kTerminalLength;
}

}  // namespace

Outcome run_line(Session& s, std::string_view line, const std::string& where) {
  s.where = where;
  // "?" at the end of a line asks what may come next, as at the prompt.
  std::string_view trimmed = line;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.back() == '?') {
    put(help_text(trimmed.substr(0, trimmed.size() - 1), s.ports));
    return Outcome::kHandled;
  }
  ParseResult r = parse_line(line, s.ports);
  if (r.status == ParseResult::kEmpty) return Outcome::kHandled;
  // The service is reached when the first command needs it; interface names
  // are known from then on, so a line that names one is read again.
  const bool help_or_exit = r.status == ParseResult::kOk && !needs_service(r);
  if (!s.service_ready && s.open_service && !help_or_exit) {
    std::string error;
    if (!s.open_service(s, &error)) {
      report_failure(where, echo(trimmed), error);
      return Outcome::kFailed;
    }
    s.service_ready = true;
    r = parse_line(line, s.ports);
  }
  // A name the known ports lack may be a port of a daemon restarted with
  // another chassis: ask it once before refusing the line.
  if (r.status == ParseResult::kError && s.service_ready && s.refresh_ports &&
      r.error.rfind("no interface ", 0) == 0 && s.refresh_ports(s))
    r = parse_line(line, s.ports);
  if (r.status == ParseResult::kError) {
    put_error(where + "% " + cut_long_words(r.error) + "\n");
    return Outcome::kFailed;
  }
  const Outcome o = run_command(s, r.command);
  if (o == Outcome::kInterrupted) {
    put_error(where + "% interrupted\n");
  }
  return o;
}

}  // namespace tallix::shell
