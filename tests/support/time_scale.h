// Sanitizer builds run the programs several times slower (ThreadSanitizer
// most): the time limits of integration tests, waits for a program to come
// up or a series to appear, are multiplied by kTimeScale. It is 1 in other
// builds. Bounds that a test holds a program to (a call within its wait)
// take only a scaled margin, never a scaled wait.
#ifndef TALLIX_TESTS_SUPPORT_TIME_SCALE_H
#define TALLIX_TESTS_SUPPORT_TIME_SCALE_H

#ifndef TALLIX_TEST_TIME_SCALE
#define TALLIX_TEST_TIME_SCALE 1
#endif

namespace tallix::test {

inline constexpr int kTimeScale = TALLIX_TEST_TIME_SCALE;

// `d` scaled for this build.
template <typename Duration>
constexpr Duration scaled(Duration d) {
  return d * kTimeScale;
}

}  // namespace tallix::test

#endif
