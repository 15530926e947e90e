#include "options.h"

#include <CLI/CLI.hpp>

#include <cmath>

namespace tallix::snmp {

ParseResult parse_options(const std::vector<std::string>& args) {
  ParseResult result;
  Options& o = result.options;
  CLI::App app{
      "Serves IF-MIB's ifNumber, ifTable, ifXTable and ifTableLastChange to snmpd as an\n"
      "AgentX subagent, from the statistics service's never-reset SNMP view.",
      "tallix-snmp-agent"};
  app.set_help_flag("-h,--help", "this text");
  std::string connect_dir;
  double cache_s = 1.0;
  app.add_option("-x,--agentx-socket", o.agentx.socket,
                 "the master's AgentX socket (default: net-snmp's, /var/agentx/master),\n"
                 "e.g. /run/snmpd/agentx or tcp:127.0.0.1:705");
  auto* connect = app.add_option("--connect", connect_dir,
                                 "serve the statistics daemon of run directory DIR (the default;\n"
                                 "without DIR the daemon's default run directory)")
                      ->expected(0, 1)
                      ->type_name("[DIR]");
  bool embedded_flag = false;
  auto* embedded = app.add_flag("--embedded", embedded_flag, "serve a simulated switch inside the agent (a demonstration)");
  connect->excludes(embedded);
  app.add_option("--chassis", o.source.chassis_file, "chassis file of the embedded switch")->needs(embedded);
  app.add_option("--cache-time", cache_s,
                 "seconds one sample of the switch is served before the next poll fetches\n"
                 "another (default 1; 0 fetches for every request)")
      ->check(CLI::Range(0.0, 3600.0));
  app.add_option("--ping-interval", o.agentx.ping_interval_s,
                 "seconds between pings of the master; a master that is gone is looked\n"
                 "for again at this interval (default 5)")
      ->check(CLI::Range(1, 3600));

  std::vector<std::string> reversed(args.rbegin(), args.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    result.outcome = ParseResult::Outcome::kHelp;
    result.text = app.help();
    return result;
  } catch (const CLI::ParseError& e) {
    result.outcome = ParseResult::Outcome::kError;
    result.text = e.what();
    return result;
  }
  o.source.daemon = !embedded_flag;
  o.source.run_dir = connect_dir;
  o.cache_time = std::chrono::milliseconds(static_cast<long long>(std::llround(cache_s * 1000.0)));
  return result;
}

}  // namespace tallix::snmp
