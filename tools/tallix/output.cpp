/*
 * Keeps one process-wide failure flag and a stack of collectors. put() and put_error() hand text
 * to the innermost CollectedOutput while one lives, and otherwise write and flush at once. The
 * first failed write sets the flag, and from then on put() drops text bound for standard output.
 */
#include "output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tallix::shell {

namespace {

bool g_failed = false;
CollectedOutput* g_collecting = nullptr;

void note_failure(int err) {
  if (g_failed) return;
  g_failed = true;
  if (err != EPIPE) std::fprintf(stderr, "tallix: cannot write standard output: %s\n", std::strerror(err));
}

}  // namespace

void check_output_open() {
  if (fcntl(STDOUT_FILENO, F_GETFD) != -1) return;
  note_failure(EBADF);
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  // open() takes the lowest free descriptor: with standard input closed too that is 0, which has
  // to be moved to 1.
  if (fd >= 0 && fd != STDOUT_FILENO) {
    dup2(fd, STDOUT_FILENO);
    close(fd);
  }
}

CollectedOutput::CollectedOutput() : outer_(g_collecting) { g_collecting = this; }
CollectedOutput::~CollectedOutput() {
  // Unlinked first, so that put_error() reaches the outer collector or standard error instead of
  // this dying object.
  g_collecting = outer_;
  if (!errors_.empty()) put_error(errors_);
}
std::string CollectedOutput::take() {
  std::string out;
  out.swap(text_);
  return out;
}
std::string CollectedOutput::take_errors() {
  std::string out;
  out.swap(errors_);
  return out;
}

void put_error(std::string_view line) {
  if (line.empty()) return;
  if (g_collecting != nullptr) {
    g_collecting->add_error(line);
    return;
  }
  std::fflush(stdout);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

bool put(std::string_view text) {
  if (g_collecting != nullptr) {
    g_collecting->add(text);
    return true;
  }
  if (g_failed) return false;
  // Cleared so that an old error is not reported; a failure that sets none counts as EIO.
  errno = 0;
  const size_t n = std::fwrite(text.data(), 1, text.size(), stdout);
  if (n != text.size() || std::fflush(stdout) != 0) {
    note_failure(errno != 0 ? errno : EIO);
    std::clearerr(stdout);
    return false;
  }
  return true;
}

void check_output() {
  if (g_failed) return;
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    note_failure(errno != 0 ? errno : EIO);
    std::clearerr(stdout);
  }
}

bool output_failed() { return g_failed; }
void reset_output_state() { g_failed = false; }

}  // namespace tallix::shell
