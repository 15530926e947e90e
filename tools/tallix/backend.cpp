/*
 * Picks the source of the counters and pairs it with a pacer. One path switches the platform's
 * transport to a daemon's run directory and then registers that daemon's chassis; the other starts
 * a switch inside this process and then interrupts the in-process transport. Both return an owning
 * Backend whose pacer() runs on real time, or drives the source's clock through a callback when
 * the manual clock was asked for.
 */
#include "backend.h"

#include <cstdlib>
#include <cstring>

#include "interrupt.h"

#include "tallix_platform/xport_socket.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/control.h"
#include "tallix_sim/embedded.h"

namespace tallix::shell {

namespace {

class DaemonBackend final : public Backend {
 public:
  DaemonBackend(uint32_t handle, bool manual_clock) {
    // A daemon on a manual clock moves when told to.
    if (manual_clock)
      pacer_ = std::make_unique<SteppedPacer>(
          [handle](std::chrono::nanoseconds d) { (void)sim::control_advance(handle, d); }, std::chrono::milliseconds(50));
    else
      pacer_ = std::make_unique<RealPacer>();
  }
  Pacer& pacer() override { return *pacer_; }

 private:
  std::unique_ptr<Pacer> pacer_;
};

class EmbeddedBackend final : public Backend {
 public:
  explicit EmbeddedBackend(std::unique_ptr<sim::EmbeddedSwitch> sw, bool manual_clock) : sw_(std::move(sw)) {
    if (manual_clock)
      pacer_ = std::make_unique<SteppedPacer>([this](std::chrono::nanoseconds d) { sw_->advance(d); },
                                              std::chrono::milliseconds(50));
    else
      pacer_ = std::make_unique<RealPacer>();
  }
  Pacer& pacer() override { return *pacer_; }

 private:
  // Declared before pacer_ so that it is destroyed after it: the stepped pacer's callback reaches
  // the switch through this member.
  std::unique_ptr<sim::EmbeddedSwitch> sw_;
  std::unique_ptr<Pacer> pacer_;
};

}  // namespace

std::unique_ptr<Backend> open_backend(const BackendOptions& o, std::string* error) {
  const char* setting = std::getenv("TALLIX_XPORT");
  // The variable counts only when it is exactly "socket"; the null test must come first, since a
  // string cannot be built from null.
  const bool socket = o.connect || (setting != nullptr && std::string(setting) == "socket");
  if (socket) {
    const std::string dir = !o.run_dir.empty() ? o.run_dir : platform::xport_default_run_dir();
    // The transport has to be selected before the chassis registration, whose failure is reported
    // against this directory.
    if (!platform::xport_use_socket(dir)) {
      *error = "cannot use the run directory " + dir + " (is tallix-statsd running with --run-dir " + dir + "?)";
      return nullptr;
    }
    // The daemon's own chassis, so that the names the operator types and the
    // library's range expansion see the ports the daemon has.
    const int rc = sim::control_register_chassis(o.xport_handle);
    if (rc != 0) {
      *error = "no tallix-statsd answers in " + dir + " (" + std::strerror(rc) + ")";
      return nullptr;
    }
    return std::make_unique<DaemonBackend>(o.xport_handle, o.manual_clock);
  }
  sim::SimConfig config;
  config.chassis_file = o.chassis_file;
  config.manual_clock = o.manual_clock;
  config.seed = o.seed;
  auto sw = sim::EmbeddedSwitch::start(config);
  if (sw == nullptr) {
    *error = "the embedded switch did not start" + (o.chassis_file.empty() ? "" : " (chassis " + o.chassis_file + ")");
    return nullptr;
  }
  // Reached only once the switch is running.
  interrupt_inproc_transport();
  return std::make_unique<EmbeddedBackend>(std::move(sw), o.manual_clock);
}

}  // namespace tallix::shell
