// JSON output of a command's result: a clear's or set's result as one
// object with what it printed. (Counters in JSON are the one-line views',
// summary_command.cpp.)
#ifndef TALLIX_SHELL_JSON_OUTPUT_H
#define TALLIX_SHELL_JSON_OUTPUT_H

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "parser.h"
#include "session.h"

namespace tallix::shell {

// Runs the clear or set `run` and prints its result as one JSON object.
Outcome run_json_result(Session& s, const ParsedCommand& c, Outcome (*run)(Session&, const ParsedCommand&));

// The members every result object opens with: the command as understood,
// whether it did what it was asked, and its result code.
nlohmann::ordered_json result_head(const ParsedCommand& c, bool ok, uint32_t result);
// A change to ports done: `text` (a line a port) as it is, or with JSON one
// result object whose "interfaces" are `ports`.
Outcome put_port_changes(Session& s, const ParsedCommand& c, bool json, const std::string& text,
                         nlohmann::ordered_json ports);

}  // namespace tallix::shell

#endif
