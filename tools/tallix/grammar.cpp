/*
 * Builds the command table from small element helpers and prints the help texts out of it.
 * base_commands() writes each command down once; command_list() keeps that table, and
 * command_forms() copies it and appends the watch variants, so a new entry reaches both. The two
 * tables are built on first use and stay unchanged until the program ends, which lets callers hold
 * references and pointers into them. syntax_of() and command_reference() work from the table's
 * element texts, and the reference reads the short list, so watch gets one hand-written line there
 * instead of two for every command it can repeat.
 */
#include "grammar.h"

#include <algorithm>

namespace tallix::shell {

namespace {

// The upper bound for ids and counts. run_handler() passes the parsed number on as a 32-bit
// argument, so 4294967295 is the last value that fits and 4294967296 would not.
constexpr uint64_t kU32Max = 0xFFFFFFFFull;

// Leaves min_abbrev at 0, so the keyword may be shortened to any length; a keyword that needs more
// letters has the field set after the call. Elem is filled by position here and in the helpers
// below, so a change to the order of its fields changes what they set.
Elem w(const char* word, const char* help) { return Elem{ElemKind::kWord, word, help}; }
// The text is only the placeholder that help shows. The slot stays kNone because interfaces have
// places of their own in ParsedCommand (port, port_list) and are told apart by the element's kind.
Elem intf() {
  return Elem{ElemKind::kInterface, "<interface>",
              "an interface: ethernet<slot>/<port> (e1/5) or port-channel<n> (po7)"};
}
Elem vlans() { return Elem{ElemKind::kVlanList, "<vlan-list>", "VLAN ids 1-4094 and ranges, e.g. 10-11,20"}; }
// The text repeats the bounds for the reader, so it has to be changed together with min and max.
// The value goes to Slot::kNumber, of which a command has one: a second number() in the same form
// would compete for the same place.
Elem number(const char* text, const char* help, uint64_t min, uint64_t max) {
  return Elem{ElemKind::kNumber, text, help, min, max, Slot::kNumber};
}

// Elements used by several commands are built once and copied into each entry, so their wording
// stays the same wherever they appear. Where a word means something else in another command, such
// as 'counters' after 'clear', the entry makes its own element with its own help.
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
  // Not const like its neighbours, because min_abbrev is set after w() returns. The same element
  // serves 'shutdown' and 'no shutdown', so both ask for four letters.
  Elem shutdown = w("shutdown", "shut down (administratively)");
  shutdown.min_abbrev = 4;
  const Elem link = w("link", "the link of a port of the simulated switch");
  Elem description = w(kDescriptionWord, "the port's description: a label of your own");
  description.min_abbrev = kDescriptionAbbrev;
  // A text element takes everything that is left, so it must be the last one of its form; nothing
  // placed after it could receive a word.
  const Elem text{ElemKind::kText, "<text>",
                  "the rest of the line: at most 64 printable ASCII characters ('|' included)"};
  // The order here is the order in which help lists the commands. Several entries may share one
  // Cmd, as 'show vlan counters brief' with and without a list do; the code that runs them tells
  // them apart by the values parsed, not by the entry. An entry without flags, such as the errors
  // and discards forms, gets neither a watch form nor the JSON suffix. No clear or set entry
  // carries kWatchable, so none of them can be repeated by watch.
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
       "every transition of the request state machine the service keeps",
       kWatchable},
      {Cmd::kFsmLog,
       {show, service, w("fsm-log", "the service's request state-machine log"), id,
        number("<0-4294967295>", "how many of the latest transitions (0: all it keeps)", 0, kU32Max)},
       "the last N transitions of the request state machine: seq, time, opcode, states, detail",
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
      {Cmd::kShowIntfStatus,
       {show, interface, w("status", "link state: connected, disabled, notconnect")},
       "one line per port: its state (connected, disabled, notconnect), speed, type and last change",
       kJsonOk | kWatchable},
      {Cmd::kShowIntfStatus,
       {show, interface, intf(), w("status", "link state: connected, disabled, notconnect")},
       "the same for the listed interfaces",
       kJsonOk | kWatchable},
      {Cmd::kShutdown,
       {shutdown, w("interface", "of interfaces"), intf()},
       "shut the interfaces down (admin down: they count no traffic)",
       kJsonResult},
      {Cmd::kNoShutdown,
       {w("no", "undo a setting"), shutdown, w("interface", "of interfaces"), intf()},
       "enable the interfaces again (admin up)",
       kJsonResult},
      {Cmd::kSetLinkDown,
       {set, w("interface", "a setting of interfaces"), intf(), link, w("down", "a cable pulled")},
       "pull the simulated switch's cable of the Ethernet ports (link down)",
       kJsonResult},
      {Cmd::kSetLinkUp,
       {set, w("interface", "a setting of interfaces"), intf(), link, w("up", "a cable plugged in")},
       "plug the cable of the Ethernet ports in again (link up)",
       kJsonResult},
      {Cmd::kSetDescription,
       {w("interface", "a setting of interfaces"), intf(), description, text},
       "give the interfaces a description (\"to spine1 e49\"), shown by the views, JSON, SNMP and the "
       "exporter"},
      {Cmd::kNoDescription,
       {w("no", "undo a setting"), w("interface", "a setting of interfaces"), intf(), description},
       "remove the interfaces' description"},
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

// A function-local static is built on the first call, once even with several threads, and the
// reference stays valid afterwards.
const std::vector<CommandDef>& command_list() {
  static const std::vector<CommandDef> list = base_commands();
  return list;
}

// Holds copies of the entries in command_list(), followed by the watch forms, so a pointer into
// one table is never a pointer into the other. Each watchable command adds two forms: 'show
// interface counters' gives 'watch show interface counters' and 'watch <1-3600> show interface
// counters'.
const std::vector<CommandDef>& command_forms() {
  static const std::vector<CommandDef> forms = [] {
    std::vector<CommandDef> all = command_list();
    const Elem watch{ElemKind::kWord, "watch", "repeat a show command every few seconds until Ctrl-C"};
    // The interval has a slot of its own so that it does not collide with a number of the command:
    // in 'watch 5 show stats-service fsm-log id 20' the 5 goes to kWatchSeconds and the 20 to
    // kNumber.
    const Elem seconds{ElemKind::kNumber, "<1-3600>",         "seconds between refreshes (default 2)", 1,
                       kWatchMaxSeconds,  Slot::kWatchSeconds};
    // Walks the source list and not 'all', because push_back may move the elements of 'all' and
    // would leave the loop with invalid iterators.
    for (const auto& def : command_list()) {
      if ((def.flags & kWatchable) == 0) continue;
      for (bool with_seconds : {false, true}) {
        CommandDef form = def;
        // Swaps the watchable mark for the watch-form mark and keeps the JSON bits: flags of 3
        // (kJsonOk | kWatchable) become 1 | 4 = 5.
        form.flags = (def.flags & ~kWatchable) | kWatchForm;
        // 'watch' goes in first, so that index 1 is the place right after it for the seconds.
        // begin() is asked for again each time, since an insert may invalidate earlier iterators.
        form.elems.insert(form.elems.begin(), watch);
        if (with_seconds) form.elems.insert(form.elems.begin() + 1, seconds);
        all.push_back(std::move(form));
      }
    }
    return all;
  }();
  return forms;
}

// Joins the element texts with single blanks. Either JSON flag brings the suffix: 'show interface
// counters' has flags 3 and gets ' [| json]', while the memstats command has only kWatchable (2)
// and does not.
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
  // A first pass finds the longest syntax, suffix included, so that the second can line the
  // summaries up in one column.
  for (const auto& def : command_list()) width = std::max(width, syntax_of(def).size());
  auto line = [&](const std::string& syntax, const char* summary) {
    // The longest syntax is followed by 2 blanks; with a width of 70, one of 30 characters gets
    // 42. The min() matters for the watch line, which the first pass did not measure: were it
    // longer than width, the unsigned subtraction would wrap without it.
    out += "  " + syntax + std::string(width + 2 - std::min(width, syntax.size()), ' ') + summary + "\n";
  };
  for (const auto& def : command_list()) line(syntax_of(def), def.summary);
  line("watch [<1-3600>] <show command>", "repeat a show command every N seconds (default 2) until Ctrl-C");
  return out;
}

// Plain text aligned by hand. Nothing here is derived from the table, so a change to the list
// syntax, the filters or the local clears has to be carried over to it.
std::string usage_notes() {
  return "  <interface>  Ethernet1/5, ethernet 1/5, eth1/5, e1/5; port-channel7, po7; or its if_index in\n"
         "               hex (0x1a010005). A list of names and ranges: e1/1-4,e1/7 or po1-3.\n"
         "  <vlan-list>  VLAN ids 1-4094 and ranges, no blanks: 10, 10-11,20, 100-199,4000-4094.\n"
         "  ids          decimal, or hex after 0x (debug id 0x1a010005).\n"
         "  | include REGEX, | exclude REGEX, | count\n"
         "               keep or drop the lines a regular expression finds, count the lines;\n"
         "               any number, in the order typed. Before | json they choose rows.\n"
         "  | json       JSON (--json: for every command): interface and VLAN shows give one\n"
         "               shape, {interval_ns, sampled_at_ns, interfaces|vlans: [...]}.\n"
         "  local        after a clear: a baseline of your own instead of a clear of the service;\n"
         "               the one-line views and JSON count from it; 'local reset' drops it.\n"
         "  In bytes and packets are routed (IPv4 + IPv6) + MPLS, as IF-MIB's ifHC* counters.\n"
         "  The service counts no errors or discards: no command shows them. Link state is the\n"
         "  port manager's: show interface status.\n";
}

// The table holds pointers to string literals, which live as long as the program.
const std::vector<Example>& command_examples() {
  static const std::vector<Example> examples = {
      {"show interface counters", "every port: bytes, packets, rates and use of its speed"},
      {"show interface e1/5", "one port's line, with when it was last cleared"},
      {"show interface e1/1-4,po1 counters | json", "those ports as JSON, rates included"},
      {"show interface counters | include ^Ethernet2/ | count", "how many ports the second card has"},
      {"show interface counters | include ^port-channel | json", "the port-channels' rows as JSON"},
      {"watch 5 show vlan counters brief 10-20", "VLANs 10-20 every 5 seconds, until Ctrl-C"},
      {"clear counters", "clear every interface (asks first at the prompt)"},
      {"clear counters interface e1/5 local", "count e1/5 from now for yourself only"},
      {"show stats-service debug id 0x1a010005", "the service's debug print-out of one port"},
      {"show stats-service fsm-log id 20", "the last 20 transitions of the request state machine"},
  };
  return examples;
}

std::string examples_text() {
  std::string out;
  // Each example takes two lines, the command and then its meaning. The line is printed between
  // double quotes, which keep its '|' from the operator's own shell, so an example must not
  // contain a double quote itself.
  for (const auto& e : command_examples())
    out += "  tallix -c \"" + std::string(e.line) + "\"\n      " + e.what + "\n";
  return out;
}

}  // namespace tallix::shell
