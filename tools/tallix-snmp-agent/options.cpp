/*
 * Describes the command line as a table of options whose callbacks write straight into an Options.
 * The same table serves parsing and the help text, so the two list the same options. Main reads
 * its arguments through the table itself, while parse_options runs it over a list of strings and
 * hands back the outcome as a value.
 */
#include "options.h"

#include <string_view>

#include "tallix_frontend/help_examples.h"
#include "tallix_frontend/option_values.h"

namespace tallix::snmp {

// The callbacks keep the pointer o, not a copy of what it points at, so the Options must stay
// alive and in place for as long as the returned table is used. An option that is not given leaves
// its field at the default from Options, e.g. 1000 ms for cache_time.
frontend::CommandLine option_table(Options* o) {
  using std::chrono::milliseconds;
  frontend::CommandLine table("tallix-snmp-agent");
  table.value("agentx-socket", 'x', "SOCKET", "a socket",
              "the master's AgentX socket (default: net-snmp's, /var/agentx/master),\n"
              "e.g. /run/snmpd/agentx or tcp:127.0.0.1:705",
              [=](std::string_view v, std::string*) {
                // No text is refused here; main logs an empty socket as the default one.
                o->agentx.socket = v;
                return true;
              });
  frontend::add_connect_option(table, &o->source,
                               "serve the statistics daemon of run directory DIR (the default;\n"
                               "without DIR the daemon's default run directory)");
  frontend::add_embedded_option(table, &o->source,
                                "serve a simulated switch inside the agent (a demonstration)");
  frontend::add_embedded_switch_options(table, &o->source);
  // The cache time's bounds are in milliseconds: 3'600'000 is 3600 seconds, and 0 is allowed. The
  // ping interval is a whole number from 1 to 3600, so the cast to int cannot overflow.
  table
      .value("cache-time", 0, "SECONDS", "a number",
             "seconds one sample of the switch is served before the next poll fetches\n"
             "another (default 1; 0 fetches for every request)",
             frontend::seconds_value(milliseconds(0), milliseconds(3'600'000),
                                     [=](milliseconds d) { o->cache_time = d; }))
      .value("ping-interval", 0, "SECONDS", "a number",
             "seconds between pings of the master, which find one that stopped\n"
             "answering (default 5); a master whose session closed is looked for\n"
             "again every second",
             frontend::whole_value(1, 3600,
                                   [=](uint64_t n) { o->agentx.ping_interval_s = static_cast<int>(n); }))
      .then_check([=](std::string* why) { return frontend::check_switch_choice(o->source, why); });
  return table;
}

std::string usage_text() {
  // Only gives the callbacks something to point at: help() is asked for text, and no argument is
  // read into it.
  Options o;
  return "usage: tallix-snmp-agent [--connect [DIR] | --embedded [--chassis FILE] [--seed N]] [options]\n"
         "\n"
         "Serves IF-MIB's ifNumber, ifTable, ifXTable and ifTableLastChange to snmpd as an\n"
         "AgentX subagent, from the statistics service's never-reset SNMP view.\n"
         "\n"
         "options:\n" +
         option_table(&o).help() +
         frontend::examples_section({
             {"tallix-snmp-agent --connect /tmp/tallix-demo",
              "serve a tallix-statsd to the host's snmpd (master agentx)"},
             {"tallix-snmp-agent --embedded", "a demo on an embedded simulated switch"},
             {"snmpbulkwalk -v2c -c public -On 127.0.0.1 1.3.6.1.2.1.31.1.1.1.6",
              "every port's ifHCInOctets: routed + MPLS bytes in, the shell's In bytes"},
             {"snmpget -v2c -c public -On 127.0.0.1 1.3.6.1.2.1.2.1.0", "ifNumber, the number of ports"},
         });
}

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  // The first element stands where a program name does in a real argv, so args begin at index 1.
  std::vector<const char*> argv = {"tallix-snmp-agent"};
  // These pointers lead into the strings of args, which outlives the parse; nothing is copied.
  for (const std::string& a : args) argv.push_back(a.c_str());
  using Verdict = frontend::CommandLine::Verdict;
  // The table is a temporary that is gone once this expression is evaluated, so it no longer
  // points into result when result is returned.
  switch (option_table(&result.options).parse(static_cast<int>(argv.size()), argv.data(), &result.text)) {
    case Verdict::kRun: result.outcome = ParseResult::Outcome::kRun; break;
    case Verdict::kHelp: result.outcome = ParseResult::Outcome::kHelp; break;
    case Verdict::kVersion: result.outcome = ParseResult::Outcome::kVersion; break;
    case Verdict::kRefused: result.outcome = ParseResult::Outcome::kError; break;
  }
  return result;
}

}  // namespace tallix::snmp
