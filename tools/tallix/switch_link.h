// The shell's way to its switch: the embedded simulated switch or a daemon,
// opened when the first command needs it, with the pacer that goes with its
// clock (a manual clock moves only while the shell waits).
#ifndef TALLIX_SHELL_SWITCH_LINK_H
#define TALLIX_SHELL_SWITCH_LINK_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "pacer.h"
#include "session.h"
#include "tallix_frontend/switch_access.h"

namespace tallix::shell {

class SwitchLink {
 public:
  SwitchLink(frontend::SwitchOptions options, uint32_t xport_handle)
      : options_(std::move(options)), handle_(xport_handle) {}
  // Reaches the switch (once) and gives the session its pacer and ports;
  // false with *error when it cannot be reached. Session::open_service.
  bool open(Session& s, std::string* error);
  // Asks a daemon for its ports again: true when they changed.
  // Session::refresh_ports.
  static bool refresh_ports(Session& s);

 private:
  frontend::SwitchOptions options_;
  uint32_t handle_;
  std::unique_ptr<frontend::SwitchAccess> switch_;
  std::unique_ptr<Pacer> pacer_;
};

}  // namespace tallix::shell

#endif
