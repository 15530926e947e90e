/*
 * Points descriptor 1 at an anonymous memory file while a callback runs, then restores the old
 * descriptor and reads the file into a string.
 */
#include "output_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace tallix::shell {

std::string capture_stdout(const std::function<void()>& call, bool* captured) {
  // Text already buffered must leave before descriptor 1 changes, or it would land in the capture.
  std::fflush(stdout);
  const int mem = memfd_create("tallix-output", MFD_CLOEXEC);
  const int saved = mem >= 0 ? dup(STDOUT_FILENO) : -1;
  if (mem < 0 || saved < 0 || dup2(mem, STDOUT_FILENO) < 0) {
    if (saved >= 0) close(saved);
    if (mem >= 0) close(mem);
    *captured = false;
    call();
    return {};
  }
  call();
  std::fflush(stdout);
  std::clearerr(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string text;
  const off_t size = lseek(mem, 0, SEEK_END);
  if (size > 0) {
    text.resize(static_cast<size_t>(size));
    size_t got = 0;
    while (got < text.size()) {
      // The explicit offset matters: lseek has left the file position at the end.
      const ssize_t n = pread(mem, text.data() + got, text.size() - got, static_cast<off_t>(got));
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    text.resize(got);
  }
  close(mem);
  *captured = true;
  return text;
}

}  // namespace tallix::shell
