#include "shell_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace tallix::test {

namespace {

std::vector<char*> argv_of(const std::vector<std::string>& args, std::vector<std::string>* storage) {
  storage->clear();
  storage->push_back(TALLIX_SHELL_BIN);
  storage->insert(storage->end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& s : *storage) argv.push_back(s.data());
  argv.push_back(nullptr);
  return argv;
}

int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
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
  int in[2], out[2], err[2];
  if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
  std::vector<std::string> storage;
  auto argv = argv_of(args, &storage);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  std::thread writer([fd = in[1], input] {
    size_t at = 0;
    while (at < input.size()) {
      const ssize_t n = write(fd, input.data() + at, input.size() - at);
      if (n <= 0) break;
      at += static_cast<size_t>(n);
    }
    close(fd);
  });
  std::thread presser([pid, interrupt_after] {
    if (interrupt_after.count() <= 0) return;
    std::this_thread::sleep_for(interrupt_after);
    kill(pid, SIGINT);
  });
  ShellRun run;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open_fds = 2;
  while (open_fds > 0) {
    if (poll(fds, 2, 60000) <= 0) break;
    for (int k = 0; k < 2; ++k) {
      if (fds[k].fd < 0 || (fds[k].revents & (POLLIN | POLLHUP)) == 0) continue;
      char buf[4096];
      const ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n <= 0) {
        close(fds[k].fd);
        fds[k].fd = -1;
        --open_fds;
        continue;
      }
      (k == 0 ? run.out : run.err).append(buf, static_cast<size_t>(n));
    }
  }
  writer.join();
  presser.join();
  int raw = 0;
  waitpid(pid, &raw, 0);
  run.status = status_of(raw);
  return run;
}

PtyShell::PtyShell(const std::vector<std::string>& args) {
  std::vector<std::string> storage;
  auto argv = argv_of(args, &storage);
  winsize ws = {};
  ws.ws_row = 50;
  ws.ws_col = 200;
  pid_ = forkpty(&fd_, nullptr, nullptr, &ws);
  if (pid_ < 0) throw std::runtime_error("forkpty");
  if (pid_ == 0) {
    setenv("TERM", "dumb", 1);
    // Output longer than the 50 lines is paged: through cat, unless the test
    // chose a pager of its own.
    setenv("PAGER", "cat", 0);
    // Under the leak checker: what the line editor keeps until exit is not ours.
    setenv("LSAN_OPTIONS", "suppressions=" TALLIX_SHELL_LSAN_SUPP, 0);
    execv(argv[0], argv.data());
    _exit(127);
  }
}

PtyShell::~PtyShell() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int raw = 0;
    waitpid(pid_, &raw, 0);
  }
  if (fd_ >= 0) close(fd_);
}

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
    pending_ = strip_cr(pending_);
    const size_t at = pending_.find(marker);
    if (at != std::string::npos) {
      std::string got = pending_.substr(0, at + marker.size());
      pending_.erase(0, at + marker.size());
      return got;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n <= 0) return "";
    pending_.append(buf, static_cast<size_t>(n));
  }
}

std::string PtyShell::command(const std::string& line) {
  type(line + "\r");
  std::string got = read_until(line + "\n");
  if (got.empty()) return "<echo of '" + line + "' not seen>";
  std::string out = read_until(kPrompt);
  if (out.empty()) return "<no prompt after '" + line + "'>";
  return out.substr(0, out.size() - std::strlen(kPrompt));
}

int PtyShell::wait_exit() {
  int raw = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    // Keep the terminal drained so that the program never blocks writing.
    pollfd p = {fd_, POLLIN, 0};
    if (poll(&p, 1, 10) > 0) {
      char buf[4096];
      if (read(fd_, buf, sizeof buf) < 0 && errno != EAGAIN) {
      }
    }
    if (waitpid(pid_, &raw, WNOHANG) == pid_) {
      pid_ = -1;
      return status_of(raw);
    }
  }
  return -1;
}

}  // namespace tallix::test
