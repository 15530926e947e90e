// The commands the library's handlers do: each becomes a CliCommand with
// the attribute ids and command words its handler reads, and the shell
// judges the handler's text. A clear or rate set of several interfaces goes
// through the client API as one request (the handlers take one interface).
#ifndef TALLIX_SHELL_HANDLER_COMMANDS_H
#define TALLIX_SHELL_HANDLER_COMMANDS_H

#include "parser.h"
#include "session.h"

namespace tallix::shell {

// The command through its handler; its text to standard output.
Outcome run_handler(Session& s, const ParsedCommand& c);
// A clear or set-rate of several interfaces, one request of their ranges.
Outcome run_port_list(Session& s, const ParsedCommand& c);

}  // namespace tallix::shell

#endif
