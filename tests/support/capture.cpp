/*
 * Points descriptor 1 at an unlinked temporary file, reads that file back from an offset kept
 * between takes, and restores the saved descriptor on destruction.
 */
#include "capture.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace tallix::test {

StdoutCapture::StdoutCapture() {
  std::fflush(stdout);
  char path[] = "/tmp/tallix-stdout-XXXXXX";
  file_fd_ = mkstemp(path);
  if (file_fd_ < 0) throw std::runtime_error("mkstemp failed");
  unlink(path);
  saved_fd_ = dup(STDOUT_FILENO);
  dup2(file_fd_, STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture() {
  std::fflush(stdout);
  dup2(saved_fd_, STDOUT_FILENO);
  close(saved_fd_);
  close(file_fd_);
}

std::string StdoutCapture::take() {
  std::fflush(stdout);
  std::string out;
  char buf[4096];
  for (;;) {
    // pread leaves the file position shared with stdout alone, so later writes still append.
    ssize_t n = pread(file_fd_, buf, sizeof buf, offset_);
    if (n <= 0) break;
    out.append(buf, static_cast<size_t>(n));
    offset_ += n;
  }
  return out;
}

}  // namespace tallix::test
