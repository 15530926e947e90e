/// @file
/// The bounded wait of the socket transport: a side that expects an answer
/// within microseconds spins for a short budget, pausing the CPU between
/// looks, before it sleeps in the kernel. Waking a sleeping side costs more
/// than a small exchange itself where idle CPUs halt (a virtual machine's
/// vCPUs above all), so on a machine with cores to spare the spin saves that
/// wake-up; it costs up to the budget in CPU time per wait.
///
/// Off by default (budget 0). TALLIX_XPORT_SPIN_US=N (microseconds) in the
/// environment turns it on for a process: the client spins that long for each
/// reply, the daemon (tallix-statsd, which also takes --spin-us) that long
/// after each reply for the connection's next request. xport_set_spin_budget()
/// sets it from code.
#ifndef TALLIX_PLATFORM_XPORT_SPIN_H
#define TALLIX_PLATFORM_XPORT_SPIN_H

#include <chrono>
#include <cstdint>

namespace tallix::platform {

/// Budgets longer than this are cut to it.
inline constexpr std::chrono::microseconds kMaxSpinBudget{10'000};

/// The budget in force: what xport_set_spin_budget() set last, else
/// TALLIX_XPORT_SPIN_US as read on first use (a number of microseconds;
/// anything else counts as 0), else 0.
std::chrono::microseconds xport_spin_budget();
/// Sets the budget for the whole process (0 or less: off; cut to
/// kMaxSpinBudget). Safe from any thread; a wait under way keeps the budget
/// it began with.
void xport_set_spin_budget(std::chrono::microseconds budget);

/// Spins until done() returns true or `budget` has passed; whether done()
/// returned true (at once false for a budget of 0). The clock is read every
/// few dozen looks only.
template <typename Done>
bool xport_spin_until(std::chrono::microseconds budget, Done done) {
  if (budget.count() <= 0) return false;
  const auto end = std::chrono::steady_clock::now() + budget;
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (done()) return true;
#if defined(__x86_64__) || defined(__i386__)
      __builtin_ia32_pause();
#elif defined(__aarch64__)
      asm volatile("yield" ::: "memory");
#endif
    }
    if (std::chrono::steady_clock::now() >= end) return done();
  }
}

}  // namespace tallix::platform

#endif
