// The agent's command line.
#ifndef TALLIX_SNMP_AGENT_OPTIONS_H
#define TALLIX_SNMP_AGENT_OPTIONS_H

#include <chrono>
#include <string>
#include <vector>

#include "agentx_glue.h"
#include "tallix_frontend/command_line.h"
#include "tallix_frontend/switch_options.h"

namespace tallix::snmp {

struct Options {
  AgentXSettings agentx;
  // A daemon (the default) or, with --embedded, the embedded switch.
  frontend::SwitchChoice source{/*daemon_by_default=*/true};
  std::chrono::milliseconds cache_time{1000};
};

// The option table, setting *o as it reads.
frontend::CommandLine option_table(Options* o);

// The --help text.
std::string usage_text();

struct ParseResult {
  enum class Outcome { kRun, kHelp, kVersion, kError } outcome = Outcome::kRun;
  Options options;
  std::string text;  // the error
};

ParseResult parse_options(const std::vector<std::string>& args);

}  // namespace tallix::snmp

#endif
