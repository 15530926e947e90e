/*
 * Implements waiting on real clocks and on a stepped one that moves only in wait().
 */
#include "pacer.h"

#include "interrupt.h"

namespace tallix::shell {

// Steady, so that intervals between samples survive a change of the wall clock.
std::chrono::nanoseconds RealPacer::now() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::steady_clock::now().time_since_epoch());
}

int64_t RealPacer::wall_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

bool RealPacer::wait(std::chrono::nanoseconds d) { return sleep_interruptible(d); }

SteppedPacer::SteppedPacer(std::function<void(std::chrono::nanoseconds)> advance,
                           std::chrono::nanoseconds breath)
    : advance_(std::move(advance)), breath_(breath) {}

bool SteppedPacer::wait(std::chrono::nanoseconds d) {
  // The zero test keeps the unsigned count from wrapping; set to 1, it interrupts this very wait.
  if (interrupt_at_ != 0 && --interrupt_at_ == 0) raise_interrupt();
  // Tested before advancing, so an interrupted wait leaves both clocks where they were.
  if (interrupted()) return false;
  advance_(d);
  now_ += d;
  return sleep_interruptible(breath_);
}

}  // namespace tallix::shell
