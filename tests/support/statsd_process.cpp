#include "statsd_process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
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

#include "eventually.h"

#include "tallix_platform/xport_socket.h"
#include "wire/messages.h"

#ifndef TALLIX_STATSD_PATH
#error "TALLIX_STATSD_PATH names the daemon binary"
#endif

namespace tallix::test {

namespace {

// Connects and hangs up at once, so each probe that succeeds is a brief extra peer to the daemon.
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

}  // namespace

const char* statsd_path() { return TALLIX_STATSD_PATH; }

StatsdProcess::StatsdProcess(std::string run_dir, bool manual_clock, std::string chassis_file)
    : run_dir_(std::move(run_dir)), manual_(manual_clock), chassis_(std::move(chassis_file)) {
  if (run_dir_.empty()) {
    char tmpl[] = "/tmp/tallix-statsd-test-XXXXXX";
    // If this fails, run_dir_ stays empty and start() returns false.
    if (mkdtemp(tmpl) != nullptr) {  // mode 0700
      run_dir_ = tmpl;
      own_dir_ = true;
    }
  }
}

StatsdProcess::~StatsdProcess() {
  // The child has to be gone first, or it could still write into the directory being removed.
  kill_now();
  if (own_dir_) {
    std::error_code ec;
    std::filesystem::remove_all(run_dir_, ec);
  }
}

bool StatsdProcess::start() {
  if (run_dir_.empty() || process_.started()) return false;
  ended_in_start_ = -1;
  const std::string socket_path = platform::xport_socket_path(run_dir_, wire::kServiceNode);
  // A killed daemon leaves its socket file behind: readiness is a socket
  // that takes a connection, not one that exists.
  std::vector<std::string> argv = {TALLIX_STATSD_PATH, "--run-dir", run_dir_};
  if (!chassis_.empty()) {
    argv.push_back("--chassis");
    argv.push_back(chassis_);
  }
  if (manual_) argv.push_back("--manual-clock");
  argv.insert(argv.end(), extra_args_.begin(), extra_args_.end());
  const size_t served_before = serving_lines(log());
  ChildOptions o;
  // One log across restarts; its own sanitizer reports land there too.
  o.log_path = run_dir_ + "/statsd.log";
  o.append = true;
  o.env = extra_env_;
  o.fd_limit = fd_limit_;
  if (!process_.start(std::move(argv), std::move(o))) return false;
  bool ended = false;
  const bool up = eventually(
      [&] {
        if (accepts_connections(socket_path) && serving_lines(log()) > served_before) return true;
        ended = !process_.running();
        return ended;
      },
      std::chrono::seconds(10), std::chrono::milliseconds(5));
  if (up && !ended) return true;
  if (ended) {
    ended_in_start_ = process_.status();
    return false;
  }
  kill_now();  // not serving within the bound: the caller's ASSERT on start() reports it with the log
  return false;
}

int StatsdProcess::stop(int sig) {
  if (!process_.started()) return -1;
  process_.signal(SIGCONT);
  process_.signal(sig);
  return wait_exit();
}

int StatsdProcess::wait_exit() {
  if (!process_.started()) return std::exchange(ended_in_start_, -1);
  // A daemon that does not end in time is killed, and reported as such.
  const int status = process_.wait(std::chrono::seconds(30));
  if (status < 0) process_.kill_now();
  return status;
}

void StatsdProcess::kill_now() {
  process_.signal(SIGCONT);
  process_.kill_now();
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
  if (!process_.started()) return;
  process_.signal(SIGSTOP);
  // The signal is delivered asynchronously: a request sent right after the
  // kill could still be answered. Wait (bounded) until it has stopped.
  if (!eventually([&] { return process_state(process_.pid()) == 'T'; }, std::chrono::seconds(1),
                  std::chrono::milliseconds(1)))
    ADD_FAILURE() << "the daemon did not stop on SIGSTOP within a second";
}

void StatsdProcess::resume() { process_.signal(SIGCONT); }

std::string StatsdProcess::log() const {
  std::ifstream f(run_dir_ + "/statsd.log");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace tallix::test
