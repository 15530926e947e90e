/*
 * Gives front ends one interface to a switch, whether it is simulated in this process or served by
 * tallix-statsd. open_switch picks the transport, in-process or socket, before it returns the
 * access object. For a daemon, ready() does whatever was put off: selecting the socket and
 * learning the ports. Failures come back as false or null with a message in *error.
 */
#include "tallix_frontend/switch_access.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tallix_platform/ports.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/config.h"
#include "tallix_sim/control.h"
#include "tallix_sim/embedded.h"

namespace tallix::frontend {

namespace {

class EmbeddedAccess final : public SwitchAccess {
 public:
  explicit EmbeddedAccess(std::unique_ptr<sim::EmbeddedSwitch> sw) : switch_(std::move(sw)) {}
  bool embedded() const override { return true; }
  std::string description() const override { return "embedded simulated switch"; }
  bool ready(uint32_t, std::string*) override { return true; }  // its ports were registered when it started
  void forget_chassis() override {}
  void advance(uint32_t, std::chrono::nanoseconds dt) override { switch_->advance(dt); }

 private:
  // Sole owner: the simulated switch goes when this object does.
  std::unique_ptr<sim::EmbeddedSwitch> switch_;
};

// Only ENOENT counts as missing. Another failure of stat, such as EACCES, gives false, so that the
// caller goes on to xport_check_run_dir and reports its reason.
bool run_dir_missing(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) != 0 && errno == ENOENT;
}

// The common mistake: the daemon was never started there (or was started
// with another --run-dir), so say that rather than what stat(2) found.
std::string no_run_dir_message(const std::string& dir) {
  return "no tallix-statsd runs at " + dir +
         " (there is no such directory; start one with: tallix-statsd --run-dir " + dir + ")";
}

class DaemonAccess final : public SwitchAccess {
 public:
  // With `selected` false the socket transport has not been chosen yet, and ready() does it once
  // the directory is there.
  DaemonAccess(std::string run_dir, bool selected) : run_dir_(std::move(run_dir)), selected_(selected) {}
  bool embedded() const override { return false; }
  std::string description() const override { return "tallix-statsd in " + run_dir_; }

  // Works in two steps, each remembered once it succeeds: select the socket, then learn the ports.
  // A failed step is tried again by the next call, and when both are done a call returns at once.
  bool ready(uint32_t /*handle*/, std::string* error) override {
    if (!selected_) {
      std::string why;
      if (run_dir_missing(run_dir_)) {
        *error = no_run_dir_message(run_dir_);
        return false;
      }
      // xport_use_socket takes no message argument, so `why` can be empty when it fails after a
      // good check; the message then gives a general reason.
      if (!platform::xport_check_run_dir(run_dir_, &why) || !platform::xport_use_socket(run_dir_)) {
        *error = "no tallix-statsd answers in " + run_dir_ + ": " +
                 (why.empty() ? "the directory cannot be used" : why);
        return false;
      }
      selected_ = true;
    }
    if (have_chassis_) return true;
    // The daemon's own chassis, so that the names the operator types and the
    // library's range expansion see the ports the daemon has.
    const uint32_t rc = ifidx_port_learn();
    // selected_ stays true on this failure, so the next call repeats only the learning.
    if (rc != 0) {
      *error = "no tallix-statsd answers in " + run_dir_ + ": " + std::strerror(static_cast<int>(rc));
      return false;
    }
    have_chassis_ = true;
    return true;
  }

  // Keeps selected_: the next ready() learns the ports again over the transport already chosen.
  void forget_chassis() override { have_chassis_ = false; }

  void advance(uint32_t handle, std::chrono::nanoseconds dt) override {
    (void)sim::control_advance(handle, dt);
  }

 private:
  std::string run_dir_;
  bool selected_;
  bool have_chassis_ = false;
};

}  // namespace

bool daemon_selected_by_environment() { return platform::xport_socket_selected_by_environment(); }

std::unique_ptr<SwitchAccess> open_switch(const SwitchOptions& o, uint32_t handle, std::string* error) {
  if (!o.daemon) {
    // The program chose the embedded switch: its exchanges stay in this
    // process even where TALLIX_XPORT=socket would select the daemon.
    platform::xport_use_inproc();
    sim::SimConfig config;
    config.chassis_file = o.chassis_file;
    config.manual_clock = o.manual_clock;
    config.seed = o.seed;
    sim::make_lively(&config);
    auto sw = sim::EmbeddedSwitch::start(config);
    if (sw == nullptr) {
      *error = "the embedded switch did not start" +
               (o.chassis_file.empty() ? "" : " (chassis " + o.chassis_file + ")");
      return nullptr;
    }
    return std::make_unique<EmbeddedAccess>(std::move(sw));
  }
  // A directory given in the options wins over the platform's default.
  const std::string dir = !o.run_dir.empty() ? o.run_dir : platform::xport_default_run_dir();
  std::string why;
  if (dir.empty()) {
    *error = "no usable default run directory (give one, or set TALLIX_RUN_DIR)";
    return nullptr;
  }
  // Returned unselected: ready() reports the directory as missing until it appears.
  // fetch_chassis_at_open has no effect on this path.
  if (o.run_dir_may_come_later && run_dir_missing(dir)) return std::make_unique<DaemonAccess>(dir, false);
  if (run_dir_missing(dir)) {
    *error = no_run_dir_message(dir);
    return nullptr;
  }
  if (!platform::xport_check_run_dir(dir, &why)) {
    *error = "cannot use the run directory " + dir + ": " + why;
    return nullptr;
  }
  if (!platform::xport_use_socket(dir)) {
    *error =
        "cannot use the run directory " + dir + " (is tallix-statsd running with --run-dir " + dir + "?)";
    return nullptr;
  }
  auto access = std::make_unique<DaemonAccess>(dir, true);
  // Learning the ports now makes a daemon that does not answer an error at open; otherwise the
  // first ready() finds out.
  if (o.fetch_chassis_at_open && !access->ready(handle, error)) return nullptr;
  return access;
}

}  // namespace tallix::frontend
