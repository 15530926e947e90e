// The one-line views as commands: the all-ports table, the table of listed
// ports and the VLAN brief, from two samples one interval apart (in a
// watch, the sample of the refresh before and this one).
#ifndef TALLIX_SHELL_SUMMARY_COMMAND_H
#define TALLIX_SHELL_SUMMARY_COMMAND_H

#include "parser.h"
#include "session.h"
#include "summary_views.h"

namespace tallix::shell {

// An interface command that names several interfaces.
bool listed_ports(const ParsedCommand& c);
// The command shows a one-line view (several interfaces as text among them).
bool is_summary(const ParsedCommand& c, bool json);

// Takes the samples and prints the view. `previous`: the sample to take
// rates from; none (or an empty one) means take two now. A failed run
// leaves it empty, so that the next one starts afresh.
Outcome run_summary(Session& s, const ParsedCommand& c, bool json, Sample* previous);

}  // namespace tallix::shell

#endif
