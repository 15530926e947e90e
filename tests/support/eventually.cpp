/*
 * Polls a condition against a steady-clock deadline, then asks once more so that a change during
 * the last sleep still counts.
 */
#include "eventually.h"

#include <thread>

#include "time_scale.h"

namespace tallix::test {

bool eventually(const std::function<bool()>& ok, std::chrono::milliseconds limit,
                std::chrono::milliseconds every) {
  const auto end = std::chrono::steady_clock::now() + scaled(limit);
  while (std::chrono::steady_clock::now() < end) {
    if (ok()) return true;
    std::this_thread::sleep_for(every);
  }
  return ok();
}

}  // namespace tallix::test
