// The shell's sense of time: when a sample was taken, and waiting between
// samples and refreshes. Waits end early on Ctrl-C.
//
// With the embedded switch on a manual clock, waiting advances the switch's
// clock instead of sleeping, so that rates and watch refreshes come out the
// same on every run.
#ifndef TALLIX_SHELL_PACER_H
#define TALLIX_SHELL_PACER_H

#include <chrono>
#include <cstdint>
#include <functional>

namespace tallix::shell {

class Pacer {
 public:
  virtual ~Pacer() = default;
  virtual std::chrono::nanoseconds now() = 0;
  // The wall-clock time (ns since the epoch) that goes with now(), which the
  // service's clear stamps are in; 0 when time is not the wall's.
  virtual int64_t wall_ns() = 0;
  // False when Ctrl-C cut the wait short.
  virtual bool wait(std::chrono::nanoseconds d) = 0;
};

class RealPacer final : public Pacer {
 public:
  std::chrono::nanoseconds now() override;
  int64_t wall_ns() override;
  bool wait(std::chrono::nanoseconds d) override;
};

// Time is what the switch's clock has been advanced by. Each wait also
// pauses a little real time (`breath`), so that a watch leaves the operator
// (or a test) time to read and to press Ctrl-C.
class SteppedPacer final : public Pacer {
 public:
  SteppedPacer(std::function<void(std::chrono::nanoseconds)> advance, std::chrono::nanoseconds breath);
  std::chrono::nanoseconds now() override { return now_; }
  int64_t wall_ns() override { return 0; }
  bool wait(std::chrono::nanoseconds d) override;

  // For tests: the n-th wait from now (1: the next) is Ctrl-C instead, as
  // if the operator pressed it then; 0: none. A watch stopped so has made
  // the same refreshes on a loaded machine as on an idle one.
  void interrupt_at_wait(unsigned n) { interrupt_at_ = n; }

 private:
  std::function<void(std::chrono::nanoseconds)> advance_;
  std::chrono::nanoseconds breath_;
  std::chrono::nanoseconds now_{0};
  unsigned interrupt_at_ = 0;
};

}  // namespace tallix::shell

#endif
