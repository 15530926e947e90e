// The interactive prompt: line editing, history, `?` and tab completion.
#ifndef TALLIX_SHELL_PROMPT_H
#define TALLIX_SHELL_PROMPT_H

#include "session.h"

namespace tallix::shell {

// Reads and runs commands until exit or end of input. Returns the exit status.
int run_prompt(Session& s);

}  // namespace tallix::shell

#endif
