// tallix-statsd as a child process of a test: on a run directory of the
// test's (or a fresh temporary one, removed at the end), with its standard
// error in <run dir>/statsd.log. Started, stopped, paused, killed and started
// again by the test; never left running.
#ifndef TALLIX_TESTS_SUPPORT_STATSD_PROCESS_H
#define TALLIX_TESTS_SUPPORT_STATSD_PROCESS_H

#include <sys/types.h>

#include <string>
#include <vector>

#include "child_process.h"

namespace tallix::test {

// The daemon built with this tree.
const char* statsd_path();

class StatsdProcess {
 public:
  // An empty run_dir: a fresh one of mode 0700 under /tmp, removed with what
  // it holds when this object goes.
  explicit StatsdProcess(std::string run_dir = "", bool manual_clock = true, std::string chassis_file = "");
  ~StatsdProcess();  // SIGKILL if still running
  StatsdProcess(const StatsdProcess&) = delete;
  StatsdProcess& operator=(const StatsdProcess&) = delete;

  // Starts it (again) and waits until its socket takes connections and it
  // has logged that it is serving (by then it holds every descriptor and
  // thread it keeps while idle, which tests count against): false
  // when it ended first or did not come up within 10 s (then it is killed).
  bool start();
  // Sends `sig` (after SIGCONT, should it be paused), then waits (30 s at
  // most, then it is killed and -1 returned): the exit status (0 for a
  // clean stop; 128 + N for death by signal N).
  int stop(int sig = 15);
  // Waits for it to end by itself: the exit status, as stop() gives it
  // (also when it ended while start() waited for it).
  int wait_exit();
  // SIGKILL, and waits for it to be gone.
  void kill_now();
  // SIGSTOP (returning once it has stopped) / SIGCONT: a daemon that takes
  // requests and never answers.
  void pause();
  void resume();

  // For the next start(): more options after the usual ones, more
  // environment (NAME=value), and a limit on its open file descriptors
  // (0: none of its own).
  void set_extra_args(std::vector<std::string> args) { extra_args_ = std::move(args); }
  void set_extra_env(std::vector<std::string> env) { extra_env_ = std::move(env); }
  void set_fd_limit(unsigned long limit) { fd_limit_ = limit; }

  bool running() const { return process_.started(); }
  pid_t pid() const { return process_.pid(); }
  const std::string& run_dir() const { return run_dir_; }
  // What it wrote to standard error so far.
  std::string log() const;

 private:
  std::string run_dir_;
  bool own_dir_ = false;
  bool manual_;
  std::string chassis_;
  ChildProcess process_;
  int ended_in_start_ = -1;  // the exit status, when it ended while starting
  std::vector<std::string> extra_args_;
  std::vector<std::string> extra_env_;
  unsigned long fd_limit_ = 0;
};

}  // namespace tallix::test

#endif
