// Runs the tallix program for tests: once with arguments and standard input
// (the -c and script paths), or at its prompt under a pseudo-terminal.
#ifndef TALLIX_TESTS_SHELL_RUNNER_H
#define TALLIX_TESTS_SHELL_RUNNER_H

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "child_process.h"

namespace tallix::test {

struct ShellRun {
  std::string out;
  std::string err;
  int status = -1;  // exit status, or 128 + signal
};

// The program with `args`, `input` on its standard input; with
// `interrupt_after`, SIGINT (Ctrl-C) that long after the start.
ShellRun run_shell(const std::vector<std::string>& args, const std::string& input = "",
                   std::chrono::milliseconds interrupt_after = std::chrono::milliseconds(0));

// The program started with `args` into `shell` (standard error apart), for
// a test that acts on what it prints while it runs: false when it did not
// start.
bool start_shell(ChildProcess* shell, const std::vector<std::string>& args);

// The program at its prompt, on the slave side of a pseudo-terminal.
class PtyShell {
 public:
  explicit PtyShell(const std::vector<std::string>& args);
  ~PtyShell();
  PtyShell(const PtyShell&) = delete;
  PtyShell& operator=(const PtyShell&) = delete;

  void type(const std::string& keys);
  // Reads until `marker` has appeared after what was already consumed, and
  // returns everything read up to and including it ("\r" removed). Empty
  // when it did not appear within `limit`.
  std::string read_until(const std::string& marker,
                         std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Types a command and Enter and returns what the shell printed for it:
  // the text between the echoed line and the next prompt.
  std::string command(const std::string& line);
  // Waits for the program to end; its exit status.
  int wait_exit();

 private:
  ChildProcess shell_;
  int fd_ = -1;  // the terminal's side, which shell_ owns
  std::string pending_;  // read but not yet consumed
};

inline constexpr const char* kPrompt = "tallix# ";

}  // namespace tallix::test

#endif
