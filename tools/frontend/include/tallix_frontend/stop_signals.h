// How the daemons stop: SIGTERM or SIGINT, taken by sigwait in the main
// thread, never by a handler in whichever thread the kernel picks. SIGPIPE is
// ignored, so a peer that goes away shows as EPIPE on its socket.
#ifndef TALLIX_FRONTEND_STOP_SIGNALS_H
#define TALLIX_FRONTEND_STOP_SIGNALS_H

#include <signal.h>

#include <atomic>
#include <chrono>
#include <initializer_list>

namespace tallix::frontend {

class StopSignals {
 public:
  // Blocks SIGTERM and SIGINT (and the signals of `more`, which wait()
  // returns too) in the calling thread and ignores SIGPIPE. Construct it
  // before starting any thread: threads inherit the mask.
  explicit StopSignals(std::initializer_list<int> more = {});
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

  // Until one of them (or of `more`) arrives; its number.
  int wait();
  // The same, waiting at most `timeout`: 0 when none came within it.
  int wait_for(std::chrono::milliseconds timeout);

 private:
  sigset_t set_;
};

// For a program whose main thread waits in another library's loop (the SNMP
// agent in its AgentX one): SIGTERM and SIGINT set *stop, and cut a blocking
// wait short (no SA_RESTART), which then sees the flag. SIGPIPE is ignored.
// `stop` must outlive the program's last signal.
void stop_signals_set_flag(std::atomic<bool>* stop);

// "SIGTERM", "SIGINT"; "another signal" for any other.
const char* stop_signal_name(int sig);

}  // namespace tallix::frontend

#endif
