/*
 * Turns the argument strings into a ParseResult. Option callbacks write into its options or into
 * local flags while the table parses, and rules that involve two options are checked only after
 * the whole line has been read. A parse error wins over help, and help wins over a forbidden
 * combination, so --help still prints next to options that exclude each other. The callbacks refer
 * to locals of parse_options, so the table must not outlive the call.
 */
#include "options.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "tallix_frontend/command_line.h"

namespace tallix::snmp {

namespace {

// Seconds with a fraction ("0.25"), in [0, max].
bool parse_seconds(std::string_view s, double max, double* out) {
  double v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must use up the whole text, so "1s" fails. The range test is a negated "inside"
  // test because from_chars accepts "nan", for which both comparisons are false; testing v < 0 or
  // v > max would let it through.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || !(v >= 0.0 && v <= max)) return false;
  *out = v;
  return true;
}

bool parse_int(std::string_view s, int min, int max, int* out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // "5.5" stops at the point and fails the end test; a number too large for int fails through ec.
  // *out keeps its old value on failure.
  if (s.empty() || ec != std::errc() || end != s.data() + s.size() || v < min || v > max) return false;
  *out = v;
  return true;
}

}  // namespace

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  bool help = false, connect_given = false, embedded_given = false;
  // This default replaces the one in Options, since cache_time is assigned from it on every
  // successful run.
  double cache_s = 1.0;
  frontend::CommandLine table;
  table
      .value("agentx-socket", 'x', "SOCKET", "a socket",
             "the master's AgentX socket (default: net-snmp's, /var/agentx/master),\n"
             "e.g. /run/snmpd/agentx or tcp:127.0.0.1:705",
             [&](std::string_view v, std::string*) {
               o.agentx.socket = v;
               return true;
             })
      .optional_value("connect", "DIR",
                      "serve the statistics daemon of run directory DIR (the default;\n"
                      "without DIR the daemon's default run directory)",
                      [&](std::string_view v, std::string*) {
                        // Noted only to catch a clash with --embedded; the daemon is the source
                        // without --connect too.
                        connect_given = true;
                        o.source.run_dir = v;
                        return true;
                      })
      .flag("embedded", 0, "serve a simulated switch inside the agent (a demonstration)",
            [&] { embedded_given = true; })
      .value("chassis", 0, "FILE", "a file", "chassis file of the embedded switch (with --embedded)",
             [&](std::string_view v, std::string*) {
               o.source.chassis_file = v;
               return true;
             })
      .value("cache-time", 0, "SECONDS", "a number",
             "seconds one sample of the switch is served before the next poll fetches\n"
             "another (default 1; 0 fetches for every request)",
             [&](std::string_view v, std::string* error) {
               if (parse_seconds(v, 3600.0, &cache_s)) return true;
               *error = "--cache-time wants seconds from 0 to 3600, not '" + std::string(v) + "'";
               return false;
             })
      .value("ping-interval", 0, "SECONDS", "a number",
             "seconds between pings of the master; a master that is gone is looked\n"
             "for again at this interval (default 5)",
             [&](std::string_view v, std::string* error) {
               if (parse_int(v, 1, 3600, &o.agentx.ping_interval_s)) return true;
               *error = "--ping-interval wants whole seconds from 1 to 3600, not '" + std::string(v) + "'";
               return false;
             })
      .flag("help", 'h', "this text", [&] { help = true; });

  // The table takes a main-style argv with the program name in front, which args lacks. The
  // pointers refer to the strings in args.
  std::vector<const char*> argv = {"tallix-snmp-agent"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  std::string error;
  if (!table.parse(static_cast<int>(argv.size()), argv.data(), &error)) {
    result.outcome = ParseResult::Outcome::kError;
    result.text = error;
    return result;
  }
  if (help) {
    result.outcome = ParseResult::Outcome::kHelp;
    result.text =
        "usage: tallix-snmp-agent [--connect [DIR] | --embedded [--chassis FILE]] [options]\n"
        "\n"
        "Serves IF-MIB's ifNumber, ifTable, ifXTable and ifTableLastChange to snmpd as an\n"
        "AgentX subagent, from the statistics service's never-reset SNMP view.\n"
        "\n"
        "options:\n" +
        table.help();
    return result;
  }
  // Checked after parsing so that the order of the two options on the line does not matter.
  if (connect_given && embedded_given) {
    result.outcome = ParseResult::Outcome::kError;
    result.text = "--connect and --embedded exclude each other";
    return result;
  }
  if (!o.source.chassis_file.empty() && !embedded_given) {
    result.outcome = ParseResult::Outcome::kError;
    result.text = "--chassis is for the embedded switch (--embedded)";
    return result;
  }
  o.source.daemon = !embedded_given;
  // Rounded to whole milliseconds: 0.25 becomes 250, and the upper limit of 3600 becomes 3600000.
  o.cache_time = std::chrono::milliseconds(static_cast<long long>(std::llround(cache_s * 1000.0)));
  return result;
}

}  // namespace tallix::snmp
