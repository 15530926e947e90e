// The agent's command line.
#ifndef TALLIX_SNMP_AGENT_OPTIONS_H
#define TALLIX_SNMP_AGENT_OPTIONS_H

#include <chrono>
#include <string>
#include <vector>

#include "agentx_glue.h"
#include "service_source.h"

namespace tallix::snmp {

struct Options {
  AgentXSettings agentx;
  frontend::SwitchOptions source;  // daemon (the default) or embedded
  std::chrono::milliseconds cache_time{1000};
};

struct ParseResult {
  enum class Outcome { kRun, kHelp, kError } outcome = Outcome::kRun;
  Options options;
  std::string text;  // the help text, or the error
};

ParseResult parse_options(const std::vector<std::string>& args);

}  // namespace tallix::snmp

#endif
