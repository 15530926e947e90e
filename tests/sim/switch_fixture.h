// A simulated switch for tests: embedded in the test process, or the
// tallix-statsd daemon started on a temporary run directory, both with a
// manual clock; the test process's transport and interface-index stand-in
// are set up to reach it.
#ifndef TALLIX_TESTS_SIM_SWITCH_FIXTURE_H
#define TALLIX_TESTS_SIM_SWITCH_FIXTURE_H

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <ostream>
#include <string>

#include "statsd_process.h"
#include "tallix_sim/embedded.h"
#include "tallix_sim/faults.h"

namespace tallix::test {

enum class SwitchMode { kEmbedded, kDaemon };
inline std::ostream& operator<<(std::ostream& os, SwitchMode m) {
  return os << (m == SwitchMode::kEmbedded ? "Embedded" : "Daemon");
}

// A temporary directory of mode 0700, removed with what it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class SimSwitch {
 public:
  static constexpr uint32_t kHandle = 5;
  explicit SimSwitch(SwitchMode mode);
  ~SimSwitch();
  SwitchMode mode() const { return mode_; }
  void advance(std::chrono::nanoseconds dt);
  void set_fault(const sim::Fault& f);
  void clear_faults();
  StatsdProcess* daemon() { return daemon_.get(); }
  const std::string& run_dir() const { return dir_.path(); }

 private:
  SwitchMode mode_;
  TempDir dir_;
  std::unique_ptr<sim::EmbeddedSwitch> embedded_;
  std::unique_ptr<StatsdProcess> daemon_;
};

}  // namespace tallix::test

#endif
