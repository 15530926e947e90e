#include "tallix_frontend/stop_signals.h"

#include <pthread.h>

namespace tallix::frontend {

StopSignals::StopSignals(std::initializer_list<int> more) {
  sigemptyset(&set_);
  sigaddset(&set_, SIGTERM);
  sigaddset(&set_, SIGINT);
  for (int sig : more) sigaddset(&set_, sig);
  pthread_sigmask(SIG_BLOCK, &set_, nullptr);
  signal(SIGPIPE, SIG_IGN);
}

int StopSignals::wait() {
  int sig = 0;
  while (sigwait(&set_, &sig) != 0) {
  }
  return sig;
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
