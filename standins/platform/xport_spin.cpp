// The spin budget of the socket transport: set from code, or from the
// environment on first use.
#include "tallix_platform/xport_spin.h"

#include <atomic>
#include <cstdlib>

namespace tallix::platform {

namespace {

int64_t budget_from_environment() {
  const char* v = std::getenv("TALLIX_XPORT_SPIN_US");
  if (v == nullptr || *v == '\0') return 0;
  char* end = nullptr;
  const long long us = std::strtoll(v, &end, 10);
  if (*end != '\0' || us <= 0) return 0;
  return us < kMaxSpinBudget.count() ? us : kMaxSpinBudget.count();
}

std::atomic<int64_t>& budget_us() {
  static std::atomic<int64_t> us{budget_from_environment()};
  return us;
}

}  // namespace

std::chrono::microseconds xport_spin_budget() {
  return std::chrono::microseconds(budget_us().load(std::memory_order_relaxed));
}

void xport_set_spin_budget(std::chrono::microseconds budget) {
  const int64_t us = budget.count() < 0 ? 0 : budget.count();
  budget_us().store(us < kMaxSpinBudget.count() ? us : kMaxSpinBudget.count(), std::memory_order_relaxed);
}

}  // namespace tallix::platform
