// The shell's own failure lines, one form for every command:
//   % show interface counters: the statistics service did not answer (timed out)
// (handlers' own texts are printed as they come and are not reworded).
#ifndef TALLIX_SHELL_FAILURE_TEXT_H
#define TALLIX_SHELL_FAILURE_TEXT_H

#include <cstdint>
#include <string>

namespace tallix::shell {

// A result code in words: the platform's text for it; a send that failed
// without a code (the raw -1) as such.
std::string code_text(uint32_t rc);

// Why a request of the client API (or a handler) ended with `rc`, in words.
std::string result_reason(uint32_t rc);

// Prints "% <command>: <reason>" on standard error, after whatever standard
// output holds.
void report_failure(const std::string& where, const std::string& command, const std::string& reason);

}  // namespace tallix::shell

#endif
