// From a parsed command to what runs it: a handler, a one-line view, JSON,
// a local clear, a watch or help; with its output filters and the pager.
// (run_line and run_command, the session's entry points, are in session.h.)
#ifndef TALLIX_SHELL_DISPATCH_H
#define TALLIX_SHELL_DISPATCH_H

#include "parser.h"
#include "session.h"
#include "summary_views.h"

namespace tallix::shell {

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
