// The one wait of the tests for something another process or thread brings
// about: a condition polled until it holds, within a bound.
#ifndef TALLIX_TESTS_SUPPORT_EVENTUALLY_H
#define TALLIX_TESTS_SUPPORT_EVENTUALLY_H

#include <chrono>
#include <functional>

namespace tallix::test {

// Polls `ok` every `every` for at most `limit` (scaled for sanitizer
// builds, time_scale.h): whether it came true (it is asked once more when
// the time is up).
bool eventually(const std::function<bool()>& ok,
                std::chrono::milliseconds limit = std::chrono::milliseconds(10000),
                std::chrono::milliseconds every = std::chrono::milliseconds(20));

}  // namespace tallix::test

#endif
