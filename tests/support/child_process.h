// Programs a test starts and must stop: their output goes to files, they
// die with the test process, and every wait for them is bounded.
#ifndef TALLIX_TESTS_SUPPORT_CHILD_PROCESS_H
#define TALLIX_TESTS_SUPPORT_CHILD_PROCESS_H

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace tallix::test {

class ChildProcess {
 public:
  // Starts argv[0] (a path) with stdout and stderr in `log_path`.
  ChildProcess(std::vector<std::string> argv, std::string log_path, std::vector<std::string> extra_env = {});
  ~ChildProcess();  // stop()
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return pid_ > 0; }
  bool running();
  // SIGTERM, then SIGKILL if it has not ended within `grace`. Returns the
  // exit status as waitpid gave it, or -1.
  int stop(std::chrono::milliseconds grace = std::chrono::milliseconds(5000));
  std::string log() const;

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  std::string log_path_;
};

// Runs a command to its end (killed after `timeout`); its output in *output.
// Returns the exit code, or -1 when it could not run or was killed.
int run_command(const std::vector<std::string>& argv, std::chrono::seconds timeout, std::string* output,
                const std::string& stdin_text = "");

// Polls `ready` until it is true or `timeout` passes.
bool wait_until(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
                std::chrono::milliseconds every = std::chrono::milliseconds(100));

// A TCP port on 127.0.0.1 that was free a moment ago.
int free_port();

// A fresh directory under the system's temporary directory.
std::string make_temp_dir(const std::string& prefix);
void remove_tree(const std::string& dir);

}  // namespace tallix::test

#endif
