// JSON output of counters and of command results: interface and VLAN
// records as JSON objects, and a clear's or set's result as one object
// with what it printed.
#ifndef TALLIX_SHELL_JSON_OUTPUT_H
#define TALLIX_SHELL_JSON_OUTPUT_H

#include "parser.h"
#include "session.h"

namespace tallix::shell {

// The records of the interfaces or VLANs the command names, as a JSON array.
Outcome run_json_records(Session& s, const ParsedCommand& c);
// Runs the clear or set `run` and prints its result as one JSON object.
Outcome run_json_result(Session& s, const ParsedCommand& c, Outcome (*run)(Session&, const ParsedCommand&));

}  // namespace tallix::shell

#endif
