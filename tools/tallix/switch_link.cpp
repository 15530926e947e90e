#include "switch_link.h"

#include <algorithm>
#include <utility>

#include "interrupt.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_platform/port_directory.h"

namespace tallix::shell {

bool SwitchLink::open(Session& s, std::string* error) {
  if (switch_ == nullptr) {
    switch_ = frontend::open_switch(options_, handle_, error);
    if (switch_ == nullptr) return false;
    // Ctrl-C cuts a wait for the switch's reply short.
    interrupt_transport();
    // A manual clock (the embedded switch's, or a daemon's started so)
    // moves only while the shell waits.
    if (options_.manual_clock)
      pacer_ =
          std::make_unique<SteppedPacer>([this](std::chrono::nanoseconds d) { switch_->advance(handle_, d); },
                                         std::chrono::milliseconds(50));
    else
      pacer_ = std::make_unique<RealPacer>();
  }
  if (!switch_->ready(handle_, error)) return false;
  s.pacer = pacer_.get();
  s.ports = frontend::chassis_ports();
  return true;
}

bool SwitchLink::refresh_ports(Session& s) {
  platform::ifidx_relearn_from_daemon();
  auto now = frontend::chassis_ports();
  const bool same = now.size() == s.ports.size() &&
                    std::equal(now.begin(), now.end(), s.ports.begin(), [](const auto& a, const auto& b) {
                      return a.if_index == b.if_index && a.name == b.name && a.speed_bps == b.speed_bps;
                    });
  if (!same) s.ports = std::move(now);
  return !same;
}

}  // namespace tallix::shell
