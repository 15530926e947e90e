/*
 * Gives two ways to learn of SIGTERM and SIGINT. StopSignals blocks them and collects them
 * synchronously, while stop_signals_set_flag installs a handler that sets an atomic flag. Both
 * ignore SIGPIPE, so a write to a closed peer fails with EPIPE instead of ending the process.
 */
#include "tallix_frontend/stop_signals.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace tallix::frontend {

StopSignals::StopSignals(std::initializer_list<int> more) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGINT);
  for (int sig : more) sigaddset(&set_, sig);
  // New threads inherit this mask, so build the object before starting them: a thread that leaves
  // these signals unblocked could take their default action.
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignals::wait() {
  int sig = 0;
  while (sigwait(&set_, &sig) != 0) {
  }
  return sig;
}

int StopSignals::wait_for(std::chrono::milliseconds timeout) {
  const auto ms = timeout.count() < 0 ? 0 : timeout.count();
  // 1500 ms becomes 1 s and 500000000 ns.
  struct timespec ts = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  for (;;) {
    const int sig = sigtimedwait(&set_, nullptr, &ts);
    if (sig > 0) return sig;
    if (errno == EAGAIN) return 0;
    // EINTR: another signal's handler ran; the wait goes on (a shade longer).
  }
}

namespace {

std::atomic<bool>* g_stop_flag = nullptr;

void set_stop_flag(int) {
  // A lock-free store: safe in a handler.
  if (g_stop_flag != nullptr) g_stop_flag->store(true);
}

}  // namespace

void stop_signals_set_flag(std::atomic<bool>* stop) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  // Set before the handlers are installed, so that the first signal finds the flag.
  g_stop_flag = stop;
  struct sigaction sa = {};
  sa.sa_handler = set_stop_flag;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

const char* stop_signal_name(int sig) {
  switch (sig) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    default: return "another signal";
  }
}

}  // namespace tallix::frontend
