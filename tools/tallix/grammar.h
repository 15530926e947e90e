// The shell's commands: each one a sequence of keywords and values, with the
// help text that `?`, `help` and --help show. Parsing, help and completion
// all read this one table.
#ifndef TALLIX_SHELL_GRAMMAR_H
#define TALLIX_SHELL_GRAMMAR_H

#include <cstdint>
#include <string>
#include <vector>

namespace tallix::shell {

enum class Cmd {
  kShowIntf,  // show interface <if> counters
  kShowIntfSummary,  // show interface counters
  kShowIntfPorts,  // show interface <if>: the one-line view of the ports, with their clear times
  kNoErrorCounters,  // show interface [<if>] counters errors|discards: the service counts none
  kClearIntf,  // clear counters interface <if>
  kClearAllIntf,  // clear counters interface all
  kSetRate,  // set port-rate interface <if> rate <n>
  kShowVlanWalk,  // show vlan counters
  kShowVlanList,  // show vlan counters <list>
  kShowVlanBrief,  // show vlan counters brief [<list>]
  kClearVlanAll,  // clear vlan counters
  kClearVlanList,  // clear vlan counters <list>
  kMemstats,  // show stats-service memstats
  kFsmLog,  // show stats-service fsm-log [id <n>]
  kDebugAll,  // show stats-service debug all
  kDebugBrief,  // show stats-service debug brief
  kDebugId,  // show stats-service debug id <n>
  kHistSysevents,  // show stats-service event-history sysevents
  kHistDebug,  // show stats-service event-history debug
  kShowIntfStatus,  // show interface [<if>] status
  kShutdown,  // shutdown interface <if>
  kNoShutdown,  // no shutdown interface <if>
  kSetLinkDown,  // set interface <if> link down
  kSetLinkUp,  // set interface <if> link up
  kSetDescription,  // interface <if> description <text>
  kNoDescription,  // no interface <if> description
  kTerminalLength,  // terminal length <0-512>
  kHelp,
  kExit,
};

// kText: the rest of the line as typed, '|' included (closes a form).
enum class ElemKind { kWord, kInterface, kVlanList, kNumber, kText };
// Where a value element's value goes in the parsed command.
enum class Slot { kNone, kNumber, kWatchSeconds };

struct Elem {
  ElemKind kind;
  const char* text;  // the keyword, or the placeholder shown for a value
  const char* help;
  uint64_t min = 0;
  uint64_t max = 0;
  Slot slot = Slot::kNone;
  // The fewest letters that abbreviate the keyword ("shutdown" needs
  // "shut", so that "sh" stays "show"); 0: any.
  size_t min_abbrev = 0;
};

inline constexpr unsigned kJsonOk = 1;  // takes "| json" / --json
inline constexpr unsigned kJsonResult = 8;  // a clear or set: with JSON, its result as a JSON object
inline constexpr unsigned kWatchable = 2;  // may follow "watch"
inline constexpr unsigned kWatchForm = 4;  // a "watch ..." form made from a watchable command

struct CommandDef {
  Cmd cmd;
  std::vector<Elem> elems;
  const char* summary;
  unsigned flags = 0;
};

inline constexpr uint32_t kWatchDefaultSeconds = 2;
inline constexpr uint32_t kWatchMaxSeconds = 3600;

// Every command form the parser accepts, the watch forms included.
const std::vector<CommandDef>& command_forms();
// The commands as the operator reads them in `help` (no generated forms).
const std::vector<CommandDef>& command_list();

// "show interface <interface> counters"; with_json adds " [| json]".
std::string syntax_of(const CommandDef& def, bool with_json = true);
// The keyword after which a kText element takes the rest of the line.
inline constexpr const char* kDescriptionWord = "description";
// The fewest letters that abbreviate it.
inline constexpr size_t kDescriptionAbbrev = 4;

// The full command reference of `help` and --help, one command a line.
std::string command_reference();

// What the values and words after a command mean (interface and VLAN lists,
// output filters, JSON, local clears, what the service does not count): the
// same text in `help` and --help.
std::string usage_notes();

// Commands an operator copies from, each with what it shows: `help` and
// --help (the man page's EXAMPLES) print this one table.
struct Example {
  const char* line;
  const char* what;
};
const std::vector<Example>& command_examples();
// The examples as `help` and --help print them, under "Examples:".
std::string examples_text();

}  // namespace tallix::shell

#endif
