// From a line to what runs it: parsing, then a handler, a one-line view,
// JSON, a local clear, a watch or help; with its output filters and the
// pager. run_line and run_command are the session's entry points.
#ifndef TALLIX_SHELL_DISPATCH_H
#define TALLIX_SHELL_DISPATCH_H

#include "parser.h"
#include "session.h"
#include "summary_views.h"

namespace tallix::shell {

// Parses and runs one line. Bad input prints "% <what was wrong>" on
// standard error (with `where` before it when not empty) and fails; a
// command stopped by Ctrl-C prints "% interrupted" there.
Outcome run_line(Session& s, std::string_view line, const std::string& where = "");

// Runs one parsed command; its output goes to standard output.
Outcome run_command(Session& s, const ParsedCommand& cmd);

// One run of the command (not the watch loop). For the one-line views,
// `previous` is the sample to take rates from (see run_summary).
Outcome run_once(Session& s, const ParsedCommand& c, bool json, Sample* previous);

// Why the command's text filters cannot go with JSON; empty when they can
// (they choose rows of an interface or VLAN show) or there are none.
std::string json_filter_refusal(const ParsedCommand& c);

// The answer to `show interface counters errors` and its kin.
inline constexpr const char* kNoErrorCountersText =
    "The statistics service counts no errors or discards: its records hold traffic counters only "
    "(bytes and packets, routed and MPLS). Link state is the port manager's: show interface status.\n";

}  // namespace tallix::shell

#endif
