#include "statsd_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tallix_platform/xport_socket.h"
#include "wire/messages.h"

#ifndef TALLIX_STATSD_PATH
#error "TALLIX_STATSD_PATH names the daemon binary"
#endif

namespace tallix::test {

namespace {

bool accepts_connections(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  struct sockaddr_un sa {};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
  const bool up = connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0;
  close(fd);
  return up;
}

// How many times a daemon has said it is serving in this log: it says so
// once it holds all it keeps (its descriptors, its threads), after its socket
// first takes connections.
size_t serving_lines(const std::string& log) {
  size_t n = 0;
  for (size_t at = log.find("]: serving "); at != std::string::npos; at = log.find("]: serving ", at + 1))
    ++n;
  return n;
}

int exit_status(int raw) { return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw); }

}  // namespace

const char* statsd_path() { return TALLIX_STATSD_PATH; }

StatsdProcess::StatsdProcess(std::string run_dir, bool manual_clock, std::string chassis_file)
    : run_dir_(std::move(run_dir)), manual_(manual_clock), chassis_(std::move(chassis_file)) {
  if (run_dir_.empty()) {
    char tmpl[] = "/tmp/tallix-statsd-test-XXXXXX";
    if (mkdtemp(tmpl) != nullptr) {  // mode 0700
      run_dir_ = tmpl;
      own_dir_ = true;
    }
  }
}

StatsdProcess::~StatsdProcess() {
  kill_now();
  if (own_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(run_dir_, ec);
  }
}

bool StatsdProcess::start() {
  if (run_dir_.empty() || pid_ > 0) return false;
  ended_in_start_ = -1;
  const std::string socket_path = platform::xport_socket_path(run_dir_, wire::kServiceNode);
  // A killed daemon leaves its socket file behind: readiness is a socket
  // that takes a connection, not one that exists.
  const std::string log_path = run_dir_ + "/statsd.log";
  std::vector<const char*> argv = {TALLIX_STATSD_PATH, "--run-dir", run_dir_.c_str()};
  if (!chassis_.empty()) {
    argv.push_back("--chassis");
    argv.push_back(chassis_.c_str());
  }
  if (manual_) argv.push_back("--manual-clock");
  for (const std::string& a : extra_args_) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  const size_t served_before = serving_lines(log());
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // Its own sanitizer reports land in the log too.
    const int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) dup2(fd, 2);
    for (const std::string& e : extra_env_) putenv(const_cast<char*>(e.c_str()));
    if (fd_limit_ != 0) {
      struct rlimit rl {
        fd_limit_, fd_limit_
      };
      setrlimit(RLIMIT_NOFILE, &rl);
    }
    execv(TALLIX_STATSD_PATH, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (accepts_connections(socket_path) && serving_lines(log()) > served_before) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      pid_ = -1;
      ended_in_start_ = exit_status(raw);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill_now();
  return false;
}

int StatsdProcess::stop(int sig) {
  if (pid_ <= 0) return -1;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, sig);
  return wait_exit();
}

int StatsdProcess::wait_exit() {
  if (pid_ <= 0) return std::exchange(ended_in_start_, -1);
  int raw = 0;
  const pid_t got = waitpid(pid_, &raw, 0);
  pid_ = -1;
  return got > 0 ? exit_status(raw) : -1;
}

void StatsdProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGKILL);
  int raw = 0;
  (void)waitpid(pid_, &raw, 0);
  pid_ = -1;
}

namespace {

// The state letter of /proc/<pid>/stat ('T' once stopped), or 0.
char process_state(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t paren = stat.rfind(')');
  return paren != std::string::npos && paren + 2 < stat.size() ? stat[paren + 2] : 0;
}

}  // namespace

void StatsdProcess::pause() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGSTOP);
  // The signal is delivered asynchronously: a request sent right after the
  // kill could still be answered. Wait (bounded) until it has stopped.
  for (int i = 0; i < 1000 && process_state(pid_) != 'T'; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void StatsdProcess::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

std::string StatsdProcess::log() const {
  std::ifstream f(run_dir_ + "/statsd.log");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace tallix::test
