#include "grammar.h"

#include <algorithm>

namespace tallix::shell {

namespace {

constexpr uint64_t kU32Max = 0xFFFFFFFFull;

Elem w(const char* word, const char* help) { return Elem{ElemKind::kWord, word, help}; }
Elem intf() {
  return Elem{ElemKind::kInterface, "<interface>",
              "an interface: ethernet<slot>/<port> (e1/5) or port-channel<n> (po7)"};
}
Elem vlans() { return Elem{ElemKind::kVlanList, "<vlan-list>", "VLAN ids 1-4094 and ranges, e.g. 10-11,20"}; }
Elem number(const char* text, const char* help, uint64_t min, uint64_t max) {
  return Elem{ElemKind::kNumber, text, help, min, max, Slot::kNumber};
}

std::vector<CommandDef> base_commands() {
  const Elem show = w("show", "show counters and the statistics service's state");
  const Elem clear = w("clear", "clear counters");
  const Elem set = w("set", "set a value on the statistics service");
  const Elem interface = w("interface", "interface counters");
  const Elem counters = w("counters", "traffic counters");
  const Elem vlan = w("vlan", "VLAN counters");
  const Elem service = w("stats-service", "diagnostics of the statistics service");
  const Elem id = w("id", "select by id");
  const Elem id_value = number("<0-4294967295>", "the id", 0, kU32Max);
  const char* no_errors = "the service counts no errors or discards: says so";
  return {
      {Cmd::kShowIntf,
       {show, interface, intf(), counters},
       "all counters of one interface (the handler's text; several: one line each)",
       kJsonOk | kWatchable},
      {Cmd::kShowIntfPorts,
       {show, interface, intf()},
       "the interfaces' line, speed, rates and use, and when each was last cleared",
       kJsonOk | kWatchable},
      {Cmd::kShowIntfSummary,
       {show, interface, counters},
       "one line per port: traffic and rates over 1 second",
       kJsonOk | kWatchable},
      {Cmd::kNoErrorCounters, {show, interface, counters, w("errors", "error counters")}, no_errors},
      {Cmd::kNoErrorCounters, {show, interface, counters, w("discards", "discard counters")}, no_errors},
      {Cmd::kNoErrorCounters, {show, interface, intf(), counters, w("errors", "error counters")}, no_errors},
      {Cmd::kNoErrorCounters,
       {show, interface, intf(), counters, w("discards", "discard counters")},
       no_errors},
      {Cmd::kClearAllIntf,
       {clear, w("counters", "clear traffic counters")},
       "clear the counters of every interface (asks first at the prompt)",
       kJsonResult},
      {Cmd::kClearIntf,
       {clear, w("counters", "clear traffic counters"), w("interface", "of interfaces"), intf()},
       "clear the counters of one interface",
       kJsonResult},
      {Cmd::kClearAllIntf,
       {clear, w("counters", "clear traffic counters"), w("interface", "of interfaces"),
        w("all", "every interface of the chassis")},
       "clear the counters of every interface",
       kJsonResult},
      {Cmd::kSetRate,
       {set, w("port-rate", "the sampling rate of a port"), w("interface", "the port"), intf(),
        w("rate", "the sampling interval follows"),
        number("<0-4294967295>", "the sampling interval in seconds (1-3600; 0: the service's default, 30)", 0,
               kU32Max)},
       "set the sampling interval of one port, in seconds",
       kJsonResult},
      {Cmd::kShowVlanWalk,
       {show, vlan, counters},
       "counters of every VLAN (walks the VLAN table)",
       kJsonOk | kWatchable},
      {Cmd::kShowVlanList,
       {show, vlan, counters, vlans()},
       "counters of the listed VLANs",
       kJsonOk | kWatchable},
      {Cmd::kShowVlanBrief,
       {show, vlan, counters, w("brief", "one line per VLAN with rates")},
       "one line per VLAN: traffic and rates over 1 second",
       kJsonOk | kWatchable},
      {Cmd::kShowVlanBrief,
       {show, vlan, counters, w("brief", "one line per VLAN with rates"), vlans()},
       "the same for the listed VLANs",
       kJsonOk | kWatchable},
      {Cmd::kClearVlanAll,
       {clear, vlan, w("counters", "clear VLAN counters")},
       "clear the counters of every VLAN",
       kJsonResult},
      {Cmd::kClearVlanList,
       {clear, vlan, w("counters", "clear VLAN counters"), vlans()},
       "clear the counters of the listed VLANs",
       kJsonResult},
      {Cmd::kMemstats,
       {show, service, w("memstats", "memory statistics of the service")},
       "the service's memory statistics",
       kWatchable},
      {Cmd::kFsmLog,
       {show, service, w("fsm-log", "the service's request state-machine log")},
       "the service's state-machine log",
       kWatchable},
      {Cmd::kFsmLog,
       {show, service, w("fsm-log", "the service's request state-machine log"), id, id_value},
       "the state-machine log of one id",
       kWatchable},
      {Cmd::kDebugAll,
       {show, service, w("debug", "the service's debug print-out"), w("all", "everything")},
       "the full debug print-out",
       kWatchable},
      {Cmd::kDebugBrief,
       {show, service, w("debug", "the service's debug print-out"), w("brief", "a summary")},
       "a short debug print-out",
       kWatchable},
      {Cmd::kDebugId,
       {show, service, w("debug", "the service's debug print-out"), id, id_value},
       "the debug print-out of one id",
       kWatchable},
      {Cmd::kHistSysevents,
       {show, service, w("event-history", "the service's event histories"), w("sysevents", "system events")},
       "the system-event history",
       kWatchable},
      {Cmd::kHistDebug,
       {show, service, w("event-history", "the service's event histories"), w("debug", "debug events")},
       "the debug-event history",
       kWatchable},
      {Cmd::kTerminalLength,
       {w("terminal", "settings of this terminal"), w("length", "lines a page holds before output is paged"),
        number("<0-512>", "lines a page holds (0: never page)", 0, 512)},
       "page output longer than this through $PAGER (0: never)"},
      {Cmd::kHelp, {w("help", "list the commands")}, "list every command (also: ? after any words)"},
      {Cmd::kExit, {w("exit", "leave the shell")}, "leave the shell"},
      {Cmd::kExit, {w("quit", "leave the shell")}, "leave the shell"},
  };
}

}  // namespace

const std::vector<CommandDef>& command_list() {
  static const std::vector<CommandDef> list = base_commands();
  return list;
}

const std::vector<CommandDef>& command_forms() {
  static const std::vector<CommandDef> forms = [] {
    std::vector<CommandDef> all = command_list();
    const Elem watch{ElemKind::kWord, "watch", "repeat a show command every few seconds until Ctrl-C"};
    const Elem seconds{ElemKind::kNumber, "<1-3600>",         "seconds between refreshes (default 2)", 1,
                       kWatchMaxSeconds,  Slot::kWatchSeconds};
    for (const auto& def : command_list()) {
      if ((def.flags & kWatchable) == 0) continue;
      for (bool with_seconds : {false, true}) {
        CommandDef form = def;
        form.flags = (def.flags & ~kWatchable) | kWatchForm;
        form.elems.insert(form.elems.begin(), watch);
        if (with_seconds) form.elems.insert(form.elems.begin() + 1, seconds);
        all.push_back(std::move(form));
      }
    }
    return all;
  }();
  return forms;
}

std::string syntax_of(const CommandDef& def, bool with_json) {
  std::string out;
  for (const auto& e : def.elems) {
    if (!out.empty()) out += ' ';
    out += e.text;
  }
  if (with_json && (def.flags & (kJsonOk | kJsonResult)) != 0) out += " [| json]";
  return out;
}

std::string command_reference() {
  std::string out;
  size_t width = 0;
  for (const auto& def : command_list()) width = std::max(width, syntax_of(def).size());
  auto line = [&](const std::string& syntax, const char* summary) {
    out += "  " + syntax + std::string(width + 2 - std::min(width, syntax.size()), ' ') + summary + "\n";
  };
  for (const auto& def : command_list()) line(syntax_of(def), def.summary);
  line("watch [<1-3600>] <show command>", "repeat a show command every N seconds (default 2) until Ctrl-C");
  return out;
}

}  // namespace tallix::shell
