/*
 * Runs the shell program as a child process and collects what it prints. One path feeds it fixed
 * input and waits for its end; the other holds it at a prompt on a pseudo-terminal. There, typed
 * keys go out through fd_, and replies gather in pending_ until a marker is found, so each read
 * resumes where the last one stopped.
 */
#include "shell_runner.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tallix::test {

namespace {

// The program's path comes first, as argv[0]; the caller's arguments follow in order.
std::vector<std::string> argv_of(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {TALLIX_SHELL_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::string strip_cr(std::string s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != '\r') out += c;
  return out;
}

}  // namespace

ShellRun run_shell(const std::vector<std::string>& args, const std::string& input,
                   std::chrono::milliseconds interrupt_after) {
  ChildOptions o;
  o.separate_stderr = true;
  o.stdin_text = input;
  ChildProcess shell(argv_of(args), std::move(o));
  if (!shell.started()) throw std::runtime_error("the shell did not start");
  if (interrupt_after.count() > 0) {
    std::this_thread::sleep_for(interrupt_after);
    shell.signal(SIGINT);
  }
  ShellRun run;
  run.status = shell.wait(std::chrono::seconds(60));
  // A negative status means no exit was seen within the 60 seconds; it is kept in the result, next
  // to the output so far.
  if (run.status < 0) shell.kill_now();
  run.out = shell.log();
  run.err = shell.err();
  return run;
}

bool start_shell(ChildProcess* shell, const std::vector<std::string>& args) {
  ChildOptions o;
  o.separate_stderr = true;
  return shell->start(argv_of(args), std::move(o));
}

PtyShell::PtyShell(const std::vector<std::string>& args) {
  ChildOptions o;
  o.terminal = true;
  o.rows = 50;
  o.cols = 200;
  o.env = {"TERM=dumb"};
  // Output longer than the 50 lines is paged: through cat, unless the test
  // chose a pager of its own.
  if (std::getenv("PAGER") == nullptr) o.env.push_back("PAGER=cat");
  // Under the leak checker: what the line editor keeps until exit is not ours.
  if (std::getenv("LSAN_OPTIONS") == nullptr)
    o.env.push_back("LSAN_OPTIONS=suppressions=" TALLIX_SHELL_LSAN_SUPP);
  if (!shell_.start(argv_of(args), std::move(o))) throw std::runtime_error("the shell did not start");
  // Borrowed from shell_, so it is not closed here.
  fd_ = shell_.terminal_fd();
}

PtyShell::~PtyShell() = default;  // the child is killed, its terminal closed

void PtyShell::type(const std::string& keys) {
  // One key at a time, as a person types: the editor reads them one by one.
  for (char c : keys) {
    if (write(fd_, &c, 1) != 1) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::string PtyShell::read_until(const std::string& marker, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (true) {
    // The whole buffer is searched on each pass, so a marker split over two reads is still found.
    // A marker containing "\r" could not match.
    pending_ = strip_cr(pending_);
    const size_t at = pending_.find(marker);
    if (at != std::string::npos) {
      std::string got = pending_.substr(0, at + marker.size());
      pending_.erase(0, at + marker.size());
      return got;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    // On a timeout pending_ keeps its text for the next call.
    if (left.count() <= 0) return "";
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

// The first read also swallows the earlier prompt and the echo; the second ends at the new prompt,
// whose 8 characters are cut off: "x\ntallix# " gives "x\n". Failures come back as text in angle
// brackets.
std::string PtyShell::command(const std::string& line) {
  type(line + "\r");
  std::string got = read_until(line + "\n");
  if (got.empty()) return "<echo of '" + line + "' not seen>";
  std::string out = read_until(kPrompt);
  if (out.empty()) return "<no prompt after '" + line + "'>";
  return out.substr(0, out.size() - std::strlen(kPrompt));
}

// Output read here is discarded, not added to pending_. Returns -1 if the program still runs after
// 20 seconds.
int PtyShell::wait_exit() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    // Keep the terminal drained so that the program never blocks writing.
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      if (read(fd_, buf, sizeof buf) < 0 && errno != EAGAIN) {
      }
    }
    if (!shell_.running()) return shell_.status();
  }
  return -1;
}

}  // namespace tallix::test
