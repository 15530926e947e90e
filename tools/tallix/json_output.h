// JSON output of a command's result: a clear's or set's result as one
// object with what it printed. (Counters in JSON are the one-line views',
// summary_command.cpp.)
#ifndef TALLIX_SHELL_JSON_OUTPUT_H
#define TALLIX_SHELL_JSON_OUTPUT_H

#include "parser.h"
#include "session.h"

namespace tallix::shell {

// Runs the clear or set `run` and prints its result as one JSON object.
Outcome run_json_result(Session& s, const ParsedCommand& c, Outcome (*run)(Session&, const ParsedCommand&));

}  // namespace tallix::shell

#endif
