/*
 * Switches the benchmark between the in-process backend and Unix sockets to a daemon that is
 * started once, on first need, and shared by later callers. Both select_socket_transport and
 * daemon_cpu_ns go through daemon(), so whichever runs first pays for the start, and a failed
 * start is remembered rather than retried. Built without the socket header or TALLIX_BENCH_STATSD,
 * the stubs at the end report failure and zero instead.
 */
#include "transport_select.h"

#include "tallix_platform/xport_service.h"

#if __has_include("tallix_platform/xport_socket.h") && defined(TALLIX_BENCH_STATSD)
#define TALLIX_BENCH_HAVE_SOCKET 1
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "range_list.h"
#include "results.h"
#include "suite.h"
#include "tallix/client.h"
#include "tallix_platform/xport_socket.h"
#endif

namespace tallix::bench {

void select_inproc_transport() { platform::xport_set_backend(nullptr); }

#ifdef TALLIX_BENCH_HAVE_SOCKET
namespace {

// The statistics daemon, on a run directory of its own holding the
// benchmark chassis.
class Daemon {
 public:
  bool start(std::string* why) {
    char tmpl[] = "/tmp/tallix-bench-run-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) {
      *why = "cannot make a run directory";
      return false;
    }
    dir_ = tmpl;
    chmod(dir_.c_str(), 0700);
    const std::string chassis = dir_ + "/chassis.conf";
    std::ofstream(chassis) << chassis_file_text();
    const char* path = std::getenv("TALLIX_BENCH_STATSD");
    const std::string exe = path != nullptr ? path : TALLIX_BENCH_STATSD;
    pid_ = fork();
    if (pid_ < 0) {
      *why = "fork failed";
      return false;
    }
    if (pid_ == 0) {
      prctl(PR_SET_PDEATHSIG, SIGTERM);  // goes when the suite goes, however it ends
      const std::string log = dir_ + "/statsd.log";
      FILE* f = std::freopen(log.c_str(), "w", stderr);
      (void)f;
      // A side that measures the daemon without following its client's CPU.
      const char* no_follow = std::getenv(kNoFollowEnv) != nullptr ? "--no-follow-cpu" : nullptr;
      // When no_follow is null it ends the argument list itself, and the daemon gets no extra
      // option; otherwise the last null ends it.
      execl(exe.c_str(), exe.c_str(), "--run-dir", dir_.c_str(), "--chassis", chassis.c_str(), no_follow,
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stdio flushing inherited
      // from the suite, which belong to the parent.
      _exit(127);
    }
    // Ready once a one-interface get comes back. The client learns its
    // ports from the daemon, as a caller's program does.
    RangeList one(1);
    // 200 tries with 25 ms sleeps make the 5 s, plus whatever the requests themselves take.
    for (int i = 0; i < 200; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // waitpid has already reaped the child, so its pid is forgotten; stop() then neither
        // signals nor waits for a number the system may reuse.
        pid_ = -1;
        *why = "the statistics daemon exited at start (see its log in " + dir_ + "/statsd.log)";
        return false;
      }
      if (platform::xport_use_socket(dir_)) {
        CounterList* list = nullptr;
        if (tallix_get_intf_counters(0, one.get(), &list, 0) == 0) {
          tallix_lib_free(list);
          return true;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    *why = "the statistics daemon did not answer within 5 s";
    return false;
  }

  void stop() {
    platform::xport_use_inproc();
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      // Waits for the exit before the directory is removed, so the daemon cannot still be writing
      // there.
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    if (!dir_.empty()) std::system(("rm -rf '" + dir_ + "'").c_str());
    dir_.clear();
  }

  const std::string& dir() const { return dir_; }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  std::string dir_;
};

Daemon* daemon(std::string* why) {
  static Daemon* d = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* candidate = new Daemon();
    bool ok = candidate->start(&failure);
    // Registered even when start() failed, since a run directory or a child that never answered
    // may be left to clean up.
    at_end([candidate] { candidate->stop(); });
    if (ok) d = candidate;
  }
  *why = failure;
  return d;
}

}  // namespace

bool select_socket_transport(std::string* why) {
  Daemon* d = daemon(why);
  if (d == nullptr) return false;
  // Selected again on each call, because select_inproc_transport may have switched the backend
  // since the daemon started.
  if (!platform::xport_use_socket(d->dir())) {
    *why = "the socket transport refused the run directory";
    return false;
  }
  return true;
}
double daemon_cpu_ns() {
  std::string why;
  Daemon* d = daemon(&why);
  clockid_t clock;
  struct timespec ts {};
  // The process's CPU clock: every thread's time, those that ended too.
  if (d == nullptr || d->pid() <= 0 || clock_getcpuclockid(d->pid(), &clock) != 0 ||
      clock_gettime(clock, &ts) != 0)
    return 0;
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}
#else
double daemon_cpu_ns() { return 0; }
bool select_socket_transport(std::string* why) {
  *why = "the socket transport or the statistics daemon is not in this build";
  return false;
}
#endif

}  // namespace tallix::bench
