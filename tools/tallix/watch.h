// `watch`: a show command repeated every N seconds until Ctrl-C, drawn
// over the last refresh on a terminal, one JSON document a line for
// scripts; the one-line views get a trend column.
#ifndef TALLIX_SHELL_WATCH_H
#define TALLIX_SHELL_WATCH_H

#include <functional>
#include <string>

#include "parser.h"
#include "session.h"
#include "summary_views.h"

namespace tallix::shell {

// One refresh: the command run once, its rates taken from `previous` (which
// it then replaces) when it is a one-line view.
using RunOnce = std::function<Outcome(Session& s, const ParsedCommand& c, bool json, Sample* previous)>;

// Repeats the command, each refresh by `run_once`, until Ctrl-C; a refresh
// that fails is reported and the next one is tried. Ends as an interrupted
// command.
Outcome run_watch(Session& s, const ParsedCommand& c, bool json, const RunOnce& run_once);

// The table with a trend column: each row's total rate (in and out) joins
// its history, drawn as a sparkline at the end of the row. Rows are the
// later sample's records, in order, after the header line.
std::string with_trend(Session& s, const ParsedCommand& c, const Sample& a, const Sample& b,
                       const std::string& table);

}  // namespace tallix::shell

#endif
