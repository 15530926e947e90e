// A shell session: what every command runs with (the transport, the ports,
// the output settings, local baselines) and what a command came to. Running
// a line of it is dispatch.h's.
#ifndef TALLIX_SHELL_SESSION_H
#define TALLIX_SHELL_SESSION_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "ifname.h"
#include "local_baseline.h"
#include "pacer.h"
#include "parser.h"
#include "sparkline.h"

namespace tallix::shell {

// What a command came to.
enum class Outcome { kHandled, kFailed, kInterrupted, kExit };

struct Session {
  uint32_t xport_handle = 1;
  Pacer* pacer = nullptr;
  PortTable ports;
  bool json = false;  // --json: every command that can prints JSON
  int json_indent = 2;  // -1: one JSON document a line (what a watch prints)
  std::chrono::nanoseconds sample_interval = std::chrono::seconds(1);
  bool clear_screen_on_watch = false;  // a terminal: each refresh starts on a clean screen
  // Reaches the statistics service the first time a command needs it (help
  // and the grammar do not): sets pacer and ports; false with *error when the
  // service cannot be reached. Unset: the session is ready as it is.
  std::function<bool(Session&, std::string* error)> open_service;
  bool service_ready = false;
  // Asks the switch for its ports again (a daemon restarted with another
  // chassis) and sets `ports`: true when they changed. Unset: ports are
  // fixed (the embedded switch).
  std::function<bool(Session&)> refresh_ports;
  std::string where;  // "line N: " before messages of a script's line
  Baselines* baselines = nullptr;
  // Output longer than the terminal goes through $PAGER (default less -FRX)
  // when standard output is a terminal. page_lines: from `terminal length`,
  // -1 for the terminal's own height, 0 for never.
  // In a watch: each port's or VLAN's rate history, for the trend column.
  SparkHistory* sparks = nullptr;
  bool spark_unicode = false;
  bool pager = false;
  int page_lines = -1;  // this user's local clears; none: local clears are refused
  // Asks the operator a yes/no question at the prompt (true: go ahead).
  // Unset (-c, scripts): nothing is asked.
  std::function<bool(const std::string& question)> confirm;
  // A clear or set printing its result as JSON: failures are kept for it
  // instead of printed.
  bool keep_failure = false;
  std::string failure;
  uint32_t failure_code = 0;
};

}  // namespace tallix::shell

#endif
