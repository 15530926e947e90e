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

}  // namespace tallix::shell

#endif
