// Captures what the code under test writes to standard output (printf,
// puts, putchar), byte for byte.
#ifndef TALLIX_TESTS_SUPPORT_CAPTURE_H
#define TALLIX_TESTS_SUPPORT_CAPTURE_H

#include <string>

namespace tallix::test {

class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Everything written since construction (or the last take), and stops
  // nothing: capturing goes on until destruction.
  std::string take();

 private:
  int saved_fd_ = -1;
  int file_fd_ = -1;
  long offset_ = 0;
};

}  // namespace tallix::test

#endif
