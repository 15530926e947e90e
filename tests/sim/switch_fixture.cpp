#include "switch_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "wire/messages.h"

namespace tallix::test {

namespace p = tallix::platform;

TempDir::TempDir() {
  char tmpl[] = "/tmp/tallix-sim-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;  // mkdtemp makes it 0700
}

TempDir::~TempDir() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

Daemon::Daemon(std::string run_dir, bool manual_clock, std::string chassis_file)
    : run_dir_(std::move(run_dir)), manual_(manual_clock), chassis_(std::move(chassis_file)) {}

Daemon::~Daemon() { kill_now(); }

bool Daemon::start() {
  const std::string log_path = run_dir_ + "/statsd.log";
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    int fd = open(log_path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd >= 0) dup2(fd, 2);
    std::vector<const char*> argv = {TALLIX_STATSD_PATH, "--run-dir", run_dir_.c_str()};
    if (!chassis_.empty()) {
      argv.push_back("--chassis");
      argv.push_back(chassis_.c_str());
    }
    if (manual_) argv.push_back("--manual-clock");
    argv.push_back(nullptr);
    execv(TALLIX_STATSD_PATH, const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  const std::string path = p::xport_socket_path(run_dir_, wire::kServiceNode);
  for (int i = 0; i < 1000; ++i) {
    int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    const bool up = connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0;
    close(fd);
    if (up) return true;
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int Daemon::stop(int sig) {
  if (pid_ <= 0) return -1;
  kill(pid_, sig);
  return wait_exit();
}

int Daemon::wait_exit() {
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void Daemon::kill_now() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string Daemon::log() const {
  std::ifstream f(run_dir_ + "/statsd.log");
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

SimSwitch::SimSwitch(SwitchMode mode) : mode_(mode) {
  p::xport_reset();
  if (mode == SwitchMode::kEmbedded) {
    sim::SimConfig config;
    config.manual_clock = true;
    embedded_ = sim::EmbeddedSwitch::start(config);
    if (!embedded_) throw std::runtime_error("embedded switch did not start");
    return;
  }
  daemon_ = std::make_unique<Daemon>(dir_.path());
  if (!daemon_->start()) throw std::runtime_error("tallix-statsd did not start: " + daemon_->log());
  if (!p::xport_use_socket(dir_.path())) throw std::runtime_error("socket backend refused the run directory");
  if (sim::control_register_chassis(kHandle) != 0) throw std::runtime_error("no chassis from the daemon");
}

SimSwitch::~SimSwitch() {
  p::xport_use_inproc();
  p::xport_reset();
  embedded_.reset();
  if (daemon_) daemon_->stop();
}

void SimSwitch::advance(std::chrono::nanoseconds dt) {
  if (embedded_) {
    embedded_->advance(dt);
  } else if (sim::control_advance(kHandle, dt) != 0) {
    throw std::runtime_error("control advance failed");
  }
}

void SimSwitch::set_fault(const sim::Fault& f) {
  if (embedded_)
    embedded_->service().set_fault(f);
  else if (sim::control_set_fault(kHandle, f) != 0)
    throw std::runtime_error("control set-fault failed");
}

void SimSwitch::clear_faults() {
  if (embedded_)
    embedded_->service().clear_faults();
  else
    (void)sim::control_clear_faults(kHandle);
}

}  // namespace tallix::test
