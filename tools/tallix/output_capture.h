// What a call writes to standard output, taken instead of shown: handlers
// print with printf and through the framework's reply, both to file
// descriptor 1, and the shell looks at that text (to tell a refusal the
// handler printed from success, to end it with a newline, to filter or page
// it) before it goes out.
#ifndef TALLIX_SHELL_OUTPUT_CAPTURE_H
#define TALLIX_SHELL_OUTPUT_CAPTURE_H

#include <functional>
#include <string>

namespace tallix::shell {

// Runs `call` with standard output going to a memory file; returns what it
// wrote. When no memory file can be had, the call writes straight through and
// the result is empty (`*captured` says which).
std::string capture_stdout(const std::function<void()>& call, bool* captured);

}  // namespace tallix::shell

#endif
