#include "switch_link.h"

#include <sys/stat.h>

#include <cerrno>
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
  std::string description() const override { return "embedded simulated switch (a demo: made-up traffic)"; }
  bool prepare(uint32_t, std::string*) override { return true; }  // registered when it started

 private:
  std::unique_ptr<sim::EmbeddedSwitch> switch_;
};

class DaemonLink final : public SwitchLink {
 public:
  DaemonLink(std::string run_dir, bool selected) : run_dir_(std::move(run_dir)), selected_(selected) {}
  std::string description() const override { return "statistics daemon in " + run_dir_; }

  // The daemon may start after the exporter (even its run directory may
  // not exist yet), so the socket and the chassis are taken on the first
  // scrape that reaches it rather than at start-up.
  bool prepare(uint32_t handle, std::string* error) override {
    if (!selected_) {
      std::string why;
      if (!platform::xport_check_run_dir(run_dir_, &why) || !platform::xport_use_socket(run_dir_)) {
        *error = "no statistics daemon in " + run_dir_ + (why.empty() ? "" : ": " + why);
        return false;
      }
      selected_ = true;
    }
    if (have_chassis_) return true;
    int rc = sim::control_register_chassis(handle);
    if (rc != 0) {
      *error = "no statistics daemon answers in " + run_dir_ + ": " + std::string(std::strerror(rc)) + " (errno " +
               std::to_string(rc) + ")";
      return false;
    }
    have_chassis_ = true;
    return true;
  }

 private:
  std::string run_dir_;
  bool selected_;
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
  if (dir.empty()) {
    *error = "no run directory: give --connect DIR or set TALLIX_RUN_DIR";
    return nullptr;
  }
  // A directory that is not there yet is a daemon not started yet; one that
  // is there but unsafe (writable by others, another owner) is refused.
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0 && errno == ENOENT) return std::make_unique<DaemonLink>(dir, false);
  std::string why;
  if (!platform::xport_check_run_dir(dir, &why)) {
    *error = "run directory '" + dir + "' cannot be used" + (why.empty() ? "" : ": " + why);
    return nullptr;
  }
  if (!platform::xport_use_socket(dir)) {
    *error = "cannot use the daemon's run directory '" + dir + "'";
    return nullptr;
  }
  return std::make_unique<DaemonLink>(dir, true);
}

}  // namespace tallix::exporter
