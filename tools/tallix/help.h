// `help [words]`: the commands (those starting with the words), and the
// text of `?`: what may come next after a line.
#ifndef TALLIX_SHELL_HELP_H
#define TALLIX_SHELL_HELP_H

#include <string>
#include <string_view>

#include "parser.h"
#include "session.h"

namespace tallix::shell {

Outcome run_help(const Session& s, const ParsedCommand& c);

// The text of `?` after `line`: what may come next, one choice a line.
std::string help_text(std::string_view line, const PortTable& ports);

}  // namespace tallix::shell

#endif
