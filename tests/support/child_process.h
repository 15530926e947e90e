// Programs a test starts and must stop, through one helper: each child dies
// with the test process (PR_SET_PDEATHSIG), every wait for it is bounded,
// and what it wrote is kept in a file for the failure message. The daemon's
// fixture (StatsdProcess), the shell's runners and the exporter's and SNMP
// agent's suites all start their programs here.
#ifndef TALLIX_TESTS_SUPPORT_CHILD_PROCESS_H
#define TALLIX_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tallix::test {

// How a child is started besides its argv.
struct ChildOptions {
  // NAME=value, each replacing the test's own NAME (the rest of the test's
  // environment is inherited).
  std::vector<std::string> env;
  // Standard output and error go to this file (created, or appended to with
  // `append`); empty: a temporary file of the child's own, removed with it.
  std::string log_path;
  bool append = false;
  // Standard error to a file of its own (err()) instead of beside stdout.
  bool separate_stderr = false;
  // Standard input: this text, else /dev/null.
  std::string stdin_text;
  // Standard input, output and error on a new pseudo-terminal of this size
  // (the child's controlling terminal), read and written through
  // terminal_fd(); log_path and stdin_text are then not used.
  bool terminal = false;
  unsigned short rows = 50, cols = 200;
  // RLIMIT_NOFILE of the child (0: the test's).
  unsigned long fd_limit = 0;
};

// What a status means: the exit code, 128 + N for death by signal N, -1 when
// there is none (it could not start, or had not ended when the wait ran out).
class ChildProcess {
 public:
  ChildProcess() = default;
  // Starts argv[0] (a path) with stdout and stderr in `log_path`.
  ChildProcess(std::vector<std::string> argv, std::string log_path, std::vector<std::string> extra_env = {});
  ChildProcess(std::vector<std::string> argv, ChildOptions options);
  ~ChildProcess();  // SIGKILL if still running; a log of its own removed
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts it (again, once it has ended); false when it could not be.
  bool start(std::vector<std::string> argv, ChildOptions options);
  // A peer of the test's own making (another pid to whoever it talks to):
  // a fork of the test that runs `body` and then holds whatever it opened
  // until it is stopped or the test ends. Returns once `body` has run:
  // false when the fork failed or the child ended inside `body` (an
  // _exit there tells the test it could not do its part).
  bool start_holding(const std::function<void()>& body);

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // Whether it still runs (reaps it when it ended).
  bool running();
  void signal(int sig);
  // Waits at most `limit` for it to end: its status, -1 when it still runs.
  int wait(std::chrono::milliseconds limit);
  // SIGTERM (after SIGCONT, should it be stopped), then SIGKILL if it has
  // not ended within `grace`: its status.
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
  // SIGKILL, and waits for it to be gone.
  void kill_now();
  // The status it ended with (-1 while it runs or when it never started).
  int status() const { return status_; }

  // What it wrote so far (stdout and stderr, or stdout alone with
  // separate_stderr), and its standard error alone.
  std::string log() const;
  std::string err() const;
  // For a failure message: the program, its status and the last `lines`
  // lines of what it wrote.
  std::string report(size_t lines = 40) const;
  // The terminal's side of a child started with `terminal`.
  int terminal_fd() const { return terminal_fd_; }

 private:
  void forget();
  pid_t pid_ = -1;
  int status_ = -1;
  std::string program_;
  std::string log_path_, err_path_;
  bool own_log_ = false;
  int terminal_fd_ = -1;
};

// Runs a program to its end (killed after `timeout`): its status and
// output, standard error kept apart with `options.separate_stderr`.
struct RunResult {
  int status = -1;
  std::string out;
  std::string err;  // with separate_stderr
};
RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      ChildOptions options = {});

// The same, with stdout and stderr in *output: its status.
int run_command(const std::vector<std::string>& argv, std::chrono::seconds timeout, std::string* output,
                const std::string& stdin_text = "");

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

// A fresh directory under the system's temporary directory.
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& dir);

}  // namespace tallix::test

#endif
