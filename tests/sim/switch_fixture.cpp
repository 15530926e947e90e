/*
 * Runs one switch per SimSwitch and sends each clock or fault call to it: directly when embedded_
 * is set, otherwise as a control call under kHandle, which needs the constructor's transport
 * setup. That transport belongs to the whole process, so both constructor and destructor reset it.
 */
#include "switch_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"

namespace tallix::test {

namespace p = tallix::platform;

TempDir::TempDir() {
  // A writable array, since mkdtemp replaces the X's in place.
  char tmpl[] = "/tmp/tallix-sim-test-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;  // mkdtemp makes it 0700
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload reports a failed removal through ec instead of throwing out of the
  // destructor.
  std::filesystem::remove_all(path_, ec);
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
  daemon_ = std::make_unique<StatsdProcess>(dir_.path());
  if (!daemon_->start()) throw std::runtime_error("tallix-statsd did not start: " + daemon_->log());
  // Same directory the daemon was given, so this follows its start.
  if (!p::xport_use_socket(dir_.path())) throw std::runtime_error("socket backend refused the run directory");
  if (sim::control_register_chassis(kHandle) != 0) throw std::runtime_error("no chassis from the daemon");
}

SimSwitch::~SimSwitch() {
  // Leaves the socket backend before the daemon behind it stops.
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

// Unlike set_fault, ignores a failed control call.
void SimSwitch::clear_faults() {
  if (embedded_)
    embedded_->service().clear_faults();
  else
    (void)sim::control_clear_faults(kHandle);
}

}  // namespace tallix::test
