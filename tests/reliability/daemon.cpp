#include "daemon.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"

#ifndef TALLIX_STATSD_PATH
#error "TALLIX_STATSD_PATH names the daemon binary"
#endif

namespace tallix::test {

namespace p = tallix::platform;

Daemon::Daemon() {
  char tmpl[] = "/tmp/tallix-reliab-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) return;
  run_dir_ = tmpl;
  chmod(run_dir_.c_str(), 0700);
  if (start()) p::xport_use_socket(run_dir_);
}

Daemon::~Daemon() {
  p::xport_use_inproc();
  kill();
  std::error_code ec;
  if (!run_dir_.empty()) std::filesystem::remove_all(run_dir_, ec);
}

bool Daemon::start() {
  const std::string socket = p::xport_socket_path(run_dir_, 0xFE000000u);
  unlink(socket.c_str());  // a killed daemon leaves its socket behind
  pid_t pid = fork();
  if (pid < 0) return false;
  if (pid == 0) {
    // The daemon's own sanitizer reports would go to its stderr: keep them.
    execl(TALLIX_STATSD_PATH, TALLIX_STATSD_PATH, "--run-dir", run_dir_.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    struct stat st;
    if (stat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill();
  return false;
}

void Daemon::kill() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGKILL);
  int status = 0;
  (void)waitpid(pid_, &status, 0);
  pid_ = -1;
}

bool Daemon::stop() {
  if (pid_ <= 0) return false;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  int status = 0;
  const pid_t got = waitpid(pid_, &status, 0);
  pid_ = -1;
  return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void Daemon::pause() {
  if (pid_ > 0) ::kill(pid_, SIGSTOP);
}

void Daemon::resume() {
  if (pid_ > 0) ::kill(pid_, SIGCONT);
}

}  // namespace tallix::test
