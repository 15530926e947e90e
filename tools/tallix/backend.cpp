#include "backend.h"

#include <cstdlib>

#include "interrupt.h"

#if TALLIX_SHELL_HAVE_SIM
#include "tallix_sim/chassis.h"
#include "tallix_sim/embedded.h"
#endif
#if __has_include("tallix_platform/xport_socket.h")
#define TALLIX_SHELL_HAVE_SOCKET 1
#include "tallix_platform/xport_socket.h"
#endif

namespace tallix::shell {

namespace {

class DaemonBackend final : public Backend {
 public:
  Pacer& pacer() override { return pacer_; }

 private:
  RealPacer pacer_;
};

#if TALLIX_SHELL_HAVE_SIM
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
  std::unique_ptr<sim::EmbeddedSwitch> sw_;
  std::unique_ptr<Pacer> pacer_;
};
#endif

}  // namespace

std::unique_ptr<Backend> open_backend(const BackendOptions& o, std::string* error) {
  const char* setting = std::getenv("TALLIX_XPORT");
  const bool socket = o.connect || (setting != nullptr && std::string(setting) == "socket");
  if (socket) {
#if TALLIX_SHELL_HAVE_SOCKET
    const std::string dir = !o.run_dir.empty() ? o.run_dir : platform::xport_default_run_dir();
    if (!platform::xport_use_socket(dir)) {
      *error = "cannot use the run directory " + dir + " (is tallix-statsd running with --run-dir " + dir + "?)";
      return nullptr;
    }
#if TALLIX_SHELL_HAVE_SIM
    // The daemon's interfaces, for the names the operator types: the same
    // chassis file the daemon was started with, or the default chassis.
    sim::Chassis chassis = sim::default_chassis();
    if (!o.chassis_file.empty() && !sim::load_chassis_file(o.chassis_file, &chassis, error)) {
      *error = o.chassis_file + ": " + *error;
      return nullptr;
    }
    sim::register_chassis(chassis);
#endif
    return std::make_unique<DaemonBackend>();
#else
    *error = "this build has no socket transport";
    return nullptr;
#endif
  }
#if TALLIX_SHELL_HAVE_SIM
  sim::SimConfig config;
  config.chassis_file = o.chassis_file;
  config.manual_clock = o.manual_clock;
  config.seed = o.seed;
  auto sw = sim::EmbeddedSwitch::start(config);
  if (sw == nullptr) {
    *error = "the embedded switch did not start" + (o.chassis_file.empty() ? "" : " (chassis " + o.chassis_file + ")");
    return nullptr;
  }
  interrupt_inproc_transport();
  return std::make_unique<EmbeddedBackend>(std::move(sw), o.manual_clock);
#else
  *error = "this build has no embedded switch: use --connect";
  return nullptr;
#endif
}

}  // namespace tallix::shell
