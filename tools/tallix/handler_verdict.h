// Handlers that meet a refusal of the statistics service print it and
// return 0 (the command was handled); the shell still owes its caller a
// failing exit status. The lines they print for it are fixed texts, so the
// shell reads the verdict from them.
#ifndef TALLIX_SHELL_HANDLER_VERDICT_H
#define TALLIX_SHELL_HANDLER_VERDICT_H

#include <cstdint>
#include <string>
#include <string_view>

#include "grammar.h"

namespace tallix::shell {

// Empty when the text reports no failure; else what failed, in words, and
// the code the text gives (when it gives one) in *code.
std::string failure_in_handler_text(Cmd cmd, std::string_view text, uint32_t* code = nullptr);

}  // namespace tallix::shell

#endif
