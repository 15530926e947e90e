// Where a program's switch is: the simulated switch inside the program, on
// the in-process transport, or a running tallix-statsd reached through its
// run directory over the socket transport.
#ifndef TALLIX_FRONTEND_SWITCH_ACCESS_H
#define TALLIX_FRONTEND_SWITCH_ACCESS_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

namespace tallix::frontend {

struct SwitchOptions {
  bool daemon = false;  // false: the embedded switch
  std::string run_dir;  // the daemon's; empty: the transport's default run directory
  std::string chassis_file;  // the embedded switch's; empty: the default chassis
  bool manual_clock = false;  // the embedded switch's clock moves only by advance()
  uint64_t seed = 1;  // the embedded switch's traffic seed
  // A daemon's chassis is fetched at open (a program that needs its ports at
  // once), or on the first ready() (a daemon that may start later).
  bool fetch_chassis_at_open = true;
  // A run directory that does not exist yet is a daemon not started yet:
  // the directory is taken on the first ready() that finds it, instead of
  // failing the open. (One that exists but is unsafe still fails.)
  bool run_dir_may_come_later = false;
};

// True when the environment selects the daemon (TALLIX_XPORT=socket).
bool daemon_selected_by_environment();

class SwitchAccess {
 public:
  virtual ~SwitchAccess() = default;
  virtual bool embedded() const = 0;
  // "embedded simulated switch", "tallix-statsd in DIR": for log lines.
  virtual std::string description() const = 0;
  // Makes sure this process knows the switch's ports (a daemon's chassis is
  // fetched until one fetch succeeds). False with the reason otherwise.
  virtual bool ready(uint32_t handle, std::string* error) = 0;
  // The ports this process knows may no longer be the switch's: the next
  // ready() learns them again (nothing for the embedded switch, whose
  // chassis never changes).
  virtual void forget_chassis() = 0;
  // Moves a manual clock: the embedded switch's directly, a daemon's (one
  // started with --manual-clock) through `handle`.
  virtual void advance(uint32_t handle, std::chrono::nanoseconds dt) = 0;
};

// Null, with the reason in *error, when the switch cannot be started or its
// run directory cannot be used (or, when fetched at open, its chassis read).
std::unique_ptr<SwitchAccess> open_switch(const SwitchOptions& options, uint32_t handle, std::string* error);

}  // namespace tallix::frontend

#endif
