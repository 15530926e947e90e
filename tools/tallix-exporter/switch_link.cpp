#include "switch_link.h"

#include <cstring>

#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/config.h"
#include "tallix_sim/control.h"
#include "tallix_sim/embedded.h"

namespace tallix::exporter {

namespace {

class EmbeddedLink final : public SwitchLink {
 public:
  explicit EmbeddedLink(std::unique_ptr<sim::EmbeddedSwitch> sw) : switch_(std::move(sw)) {}
  std::string description() const override { return "embedded simulated switch"; }
  bool prepare(uint32_t, std::string*) override { return true; }  // registered when it started

 private:
  std::unique_ptr<sim::EmbeddedSwitch> switch_;
};

class DaemonLink final : public SwitchLink {
 public:
  explicit DaemonLink(std::string run_dir) : run_dir_(std::move(run_dir)) {}
  std::string description() const override { return "statistics daemon in " + run_dir_; }

  // The daemon may start after the exporter, so its chassis is fetched on
  // the first scrape that reaches it rather than at start-up.
  bool prepare(uint32_t handle, std::string* error) override {
    if (have_chassis_) return true;
    int rc = sim::control_register_chassis(handle);
    if (rc != 0) {
      *error = "fetching the chassis from the daemon: " + std::string(std::strerror(rc)) + " (errno " +
               std::to_string(rc) + ")";
      return false;
    }
    have_chassis_ = true;
    return true;
  }

 private:
  std::string run_dir_;
  bool have_chassis_ = false;
};

}  // namespace

std::unique_ptr<SwitchLink> open_switch(const Options& options, std::string* error) {
  if (options.mode == Options::Switch::kEmbedded) {
    sim::SimConfig config;
    config.chassis_file = options.chassis_file;
    auto sw = sim::EmbeddedSwitch::start(config);
    if (!sw) {
      *error = "cannot start the embedded switch with chassis file '" + options.chassis_file + "'";
      return nullptr;
    }
    return std::make_unique<EmbeddedLink>(std::move(sw));
  }
  std::string dir = options.run_dir.value_or("");
  if (dir.empty()) dir = platform::xport_default_run_dir();
  std::string why;
  if (dir.empty() || !platform::xport_check_run_dir(dir, &why)) {
    *error = "run directory '" + dir + "' cannot be used" + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  if (!platform::xport_use_socket(dir)) {
    *error = "cannot use the daemon's run directory '" + dir + "'";
    return nullptr;
  }
  return std::make_unique<DaemonLink>(dir);
}

}  // namespace tallix::exporter
