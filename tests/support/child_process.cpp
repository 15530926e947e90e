/*
 * Starts programs, or forks of the test itself, and collects their status and output. start() and
 * start_holding() fill a Prepared in the calling thread and pass it to the one Spawner thread,
 * which forks; the child's side is run_child, which ends in execve, _exit or an endless pause. A
 * pid_ above zero means a child not yet waited for; running(), wait() and kill_now() put it back
 * to -1. Except on a terminal, output goes to files that log() and err() read back by path, so
 * nothing has to drain a pipe meanwhile.
 */
#include "child_process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tallix::test {

namespace {

// Folds waitpid's raw value into one number: exit(3) gives 3, death by SIGKILL (9) gives 137, as a
// plain exit(137) would too.
int status_of(int raw) {
  if (WIFEXITED(raw)) return WEXITSTATUS(raw);
  if (WIFSIGNALED(raw)) return 128 + WTERMSIG(raw);
  return -1;
}

std::string slurp(const std::string& path) {
  if (path.empty()) return "";
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// What the child needs, made before the fork: after it only async-signal-
// safe calls run (the test process has threads).
struct Prepared {
  std::vector<std::string> argv_text, env_text;
  std::vector<char*> argv, envp;
  int in_fd = -1, out_fd = -1, err_fd = -1;  // -1: /dev/null (stdin) or none
  int terminal_slave = -1;
  unsigned long fd_limit = 0;
  pid_t parent = 0;
  // Instead of a program: this runs in the child, which then reports on
  // `ready_fd` and holds until it is killed.
  const std::function<void()>* body = nullptr;
  int ready_fd = -1;
};

// The pointers refer to the strings in `v`, so `v` must outlive them and stay unchanged; execve
// needs the closing null.
std::vector<char*> c_strings(std::vector<std::string>& v) {
  std::vector<char*> out;
  for (auto& s : v) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The test's environment with each NAME=value of `env` in place of its NAME.
std::vector<std::string> environment(const std::vector<std::string>& env) {
  std::vector<std::string> out = env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry = *e;
    // Whole names are compared: PATH=/x in `env` drops the inherited PATH but keeps PATHEXT. An
    // entry without '=' is all name.
    const std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& mine : env)
      replaced = replaced || std::string_view(mine).substr(0, mine.find('=')) == name;
    if (!replaced) out.emplace_back(entry);
  }
  return out;
}

void run_child(const Prepared& p) {
  // The child dies with the thread that forked it, which lives as long as
  // the test process (the spawner below).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  // If the parent died before prctl took effect, no death signal will come; the changed parent pid
  // shows it.
  if (getppid() != p.parent) _exit(127);
  if (p.body != nullptr) {
    (*p.body)();
    (void)!write(p.ready_fd, "r", 1);
    for (;;) pause();
  }
  if (p.terminal_slave >= 0) {
    // TIOCSCTTY needs a session leader without a controlling terminal, which setsid provides.
    setsid();
    ioctl(p.terminal_slave, TIOCSCTTY, 0);
    dup2(p.terminal_slave, 0);
    dup2(p.terminal_slave, 1);
    dup2(p.terminal_slave, 2);
  } else {
    const int null_fd = open("/dev/null", O_RDWR);
    dup2(p.in_fd >= 0 ? p.in_fd : null_fd, 0);
    dup2(p.out_fd >= 0 ? p.out_fd : null_fd, 1);
    dup2(p.err_fd >= 0 ? p.err_fd : (p.out_fd >= 0 ? p.out_fd : null_fd), 2);
  }
  if (p.fd_limit != 0) {
    struct rlimit rl {
      p.fd_limit, p.fd_limit
    };
    setrlimit(RLIMIT_NOFILE, &rl);
  }
  // What the test blocked or ignored is not the program's.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD}) signal(sig, SIG_DFL);
  // execve searches no PATH and returns only on failure, which the parent then sees as exit status
  // 127, not as a failed start. _exit skips the exit handlers and stdio buffers copied from the
  // test.
  execve(p.argv[0], p.argv.data(), p.envp.data());
  _exit(127);
}

// Every child is forked by this one thread, which never ends before the test
// process does: PR_SET_PDEATHSIG follows the forking thread, so a child
// started from a test's short-lived thread would otherwise die with it.
class Spawner {
 public:
  static Spawner& get() {
    static Spawner* s = new Spawner;  // never destroyed: its thread outlives main()
    return *s;
  }
  // One job at a time: a non-null job_ means the slot is taken, a zero result_ that the fork is
  // still to come. Further callers queue in the first wait. `p` need only live until the return,
  // as the child then has its own copy of the memory.
  pid_t spawn(const Prepared& p) {
    std::unique_lock<std::mutex> l(mu_);
    done_.wait(l, [this] { return job_ == nullptr; });
    job_ = &p;
    result_ = 0;
    work_.notify_one();
    done_.wait(l, [this] { return result_ != 0; });
    const pid_t pid = result_;
    job_ = nullptr;
    done_.notify_all();
    return pid;
  }

 private:
  Spawner() {
    std::thread([this] {
      std::unique_lock<std::mutex> l(mu_);
      for (;;) {
        // Until the caller clears job_, a non-zero result_ keeps this loop from forking the same
        // job twice.
        work_.wait(l, [this] { return job_ != nullptr && result_ == 0; });
        // The child inherits mu_ locked, so a `body` must not start children through the Spawner.
        const pid_t pid = fork();
        if (pid == 0) run_child(*job_);
        // A failed fork becomes -1 because 0 would read as no result yet.
        result_ = pid > 0 ? pid : -1;
        done_.notify_all();
      }
    }).detach();
  }
  std::mutex mu_;
  std::condition_variable work_, done_;
  const Prepared* job_ = nullptr;
  pid_t result_ = 0;
};

// Returns 0 once reaped, 1 when time ran out, -1 when waitpid failed. The deadline is checked
// after waitpid, so a zero limit still gets one look.
int wait_bounded(pid_t pid, std::chrono::milliseconds limit, int* raw) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const pid_t r = waitpid(pid, raw, WNOHANG);
    if (r == pid) return 0;
    if (r < 0) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, std::string log_path,
                           std::vector<std::string> extra_env) {
  ChildOptions o;
  o.log_path = std::move(log_path);
  o.env = std::move(extra_env);
  start(std::move(argv), std::move(o));
}

ChildProcess::ChildProcess(std::vector<std::string> argv, ChildOptions options) {
  start(std::move(argv), std::move(options));
}

ChildProcess::~ChildProcess() {
  kill_now();
  forget();
}

void ChildProcess::forget() {
  if (own_log_) {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(log_path_).parent_path(), ec);
  }
  own_log_ = false;
  if (terminal_fd_ >= 0) close(terminal_fd_);
  terminal_fd_ = -1;
}

bool ChildProcess::start(std::vector<std::string> argv, ChildOptions o) {
  // A child that ended but was not yet seen by running() or wait() still has pid_ set, and blocks
  // a new start.
  if (pid_ > 0 || argv.empty()) return false;
  forget();
  status_ = -1;
  program_ = argv[0];
  Prepared p;
  p.argv_text = std::move(argv);
  p.argv = c_strings(p.argv_text);
  p.env_text = environment(o.env);
  p.envp = c_strings(p.env_text);
  p.fd_limit = o.fd_limit;
  p.parent = getpid();
  std::vector<int> to_close;
  if (o.terminal) {
    winsize ws = {};
    ws.ws_row = o.rows;
    ws.ws_col = o.cols;
    int slave = -1;
    if (openpty(&terminal_fd_, &slave, nullptr, nullptr, &ws) != 0) return false;
    fcntl(terminal_fd_, F_SETFD, FD_CLOEXEC);
    fcntl(slave, F_SETFD, FD_CLOEXEC);
    p.terminal_slave = slave;
    to_close.push_back(slave);
  } else {
    log_path_ = o.log_path;
    if (log_path_.empty()) {
      log_path_ = make_temp_dir("tallix-child") + "/out";
      own_log_ = true;
    }
    const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (o.append ? O_APPEND : O_TRUNC);
    p.out_fd = open(log_path_.c_str(), flags, 0644);
    if (p.out_fd < 0) return false;
    to_close.push_back(p.out_fd);
    if (o.separate_stderr) {
      err_path_ = log_path_ + ".err";
      p.err_fd = open(err_path_.c_str(), flags, 0644);
      to_close.push_back(p.err_fd);
    }
    if (!o.stdin_text.empty()) {
      const std::string in_path = log_path_ + ".in";
      // The unnamed stream is closed, and so flushed, at the end of this statement, before the
      // file is reopened for the child.
      std::ofstream(in_path) << o.stdin_text;
      p.in_fd = open(in_path.c_str(), O_RDONLY | O_CLOEXEC);
      to_close.push_back(p.in_fd);
    }
  }
  pid_ = Spawner::get().spawn(p);
  // The child has its own copies by now. With the slave closed here, the terminal side sees a
  // hangup when the child's side closes.
  for (int fd : to_close)
    if (fd >= 0) close(fd);
  return pid_ > 0;
}

bool ChildProcess::start_holding(const std::function<void()>& body) {
  if (pid_ > 0) return false;
  forget();
  status_ = -1;
  program_ = "a holding peer";
  int ready[2];
  if (pipe2(ready, O_CLOEXEC) != 0) return false;
  Prepared p;
  p.parent = getpid();
  p.body = &body;
  p.ready_fd = ready[1];
  pid_ = Spawner::get().spawn(p);
  // Closed before the read: while the test held a write end, a child that died in `body` would
  // never give end of file, and the read would hang.
  close(ready[1]);
  char b = 0;
  ssize_t n;
  do n = read(ready[0], &b, 1);
  while (n < 0 && errno == EINTR);
  close(ready[0]);
  // n is 0 when the child ended inside `body`; pid_ then stays set, so wait() can fetch its exit
  // code.
  return pid_ > 0 && n == 1;
}

bool ChildProcess::running() {
  if (pid_ <= 0) return false;
  int raw = 0;
  if (waitpid(pid_, &raw, WNOHANG) == pid_) {
    status_ = status_of(raw);
    pid_ = -1;
    return false;
  }
  return true;
}

void ChildProcess::signal(int sig) {
  // The guard matters: kill with pid -1 signals every process the test is allowed to signal.
  if (pid_ > 0) ::kill(pid_, sig);
}

int ChildProcess::wait(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return status_;
  int raw = 0;
  if (wait_bounded(pid_, limit, &raw) != 0) return -1;
  status_ = status_of(raw);
  pid_ = -1;
  return status_;
}

int ChildProcess::stop(std::chrono::milliseconds grace) {
  if (pid_ <= 0) return status_;
  ::kill(pid_, SIGCONT);
  ::kill(pid_, SIGTERM);
  if (wait(grace) < 0 && pid_ > 0) kill_now();
  return status_;
}

void ChildProcess::kill_now() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int raw = 0;
  // If ten seconds do not suffice, the pid is dropped anyway and status_ keeps the -1 set at the
  // start.
  if (wait_bounded(pid_, std::chrono::seconds(10), &raw) == 0) status_ = status_of(raw);
  pid_ = -1;
}

std::string ChildProcess::log() const { return slurp(log_path_); }

std::string ChildProcess::err() const { return slurp(err_path_); }

std::string ChildProcess::report(size_t lines) const {
  std::string text = log() + err();
  size_t at = text.size();
  // Steps back over lines + 1 newlines, as the first is normally the one ending the text:
  // "a\nb\nc\n" with lines = 1 finds 5, then 3, and keeps "c\n". Standard error comes last, so it
  // is the part kept longest.
  for (size_t n = 0; n <= lines && at != std::string::npos && at > 0; ++n) at = text.rfind('\n', at - 1);
  if (at != std::string::npos && at > 0) text = "...\n" + text.substr(at + 1);
  return program_ + (pid_ > 0 ? " (running)" : " (status " + std::to_string(status_) + ")") +
         ", its output:\n" + text;
}

RunResult run_program(const std::vector<std::string>& argv, std::chrono::milliseconds timeout,
                      ChildOptions options) {
  RunResult r;
  ChildProcess child(argv, std::move(options));
  if (!child.started()) return r;
  r.status = child.wait(timeout);
  if (r.status < 0) child.kill_now();  // did not end in time: no status
  // Read before `child` is destroyed, which removes a log of its own.
  r.out = child.log();
  r.err = child.err();
  return r;
}

int run_command(const std::vector<std::string>& argv, std::chrono::seconds timeout, std::string* output,
                const std::string& stdin_text) {
  ChildOptions o;
  o.stdin_text = stdin_text;
  RunResult r = run_program(argv, timeout, o);
  if (output) *output = r.out;
  return r.status;
}

int free_port() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 has the kernel pick one, which getsockname reads back; -1 is returned if either call
  // fails.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  int port = -1;
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  close(fd);
  return port;
}

std::string make_temp_dir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return "";
  return tmpl;
}

void remove_tree(const std::string& dir) {
  std::error_code ec;
  if (!dir.empty()) std::filesystem::remove_all(dir, ec);
}

}  // namespace tallix::test
