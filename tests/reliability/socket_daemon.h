// The simulated switch's daemon (tallix-statsd) as a child process of a
// test, in a run directory of its own, with the transport switched to its
// socket. It can be stopped, continued, killed and started again.
#ifndef TALLIX_TESTS_RELIABILITY_SOCKET_DAEMON_H
#define TALLIX_TESTS_RELIABILITY_SOCKET_DAEMON_H

#include <string>

#include "statsd_process.h"

namespace tallix::test {

class SocketDaemon {
 public:
  // Makes a fresh run directory and starts the daemon in it; the transport
  // goes over its socket from now on.
  SocketDaemon();
  // Kills the daemon, goes back to the in-process transport, removes the
  // run directory.
  ~SocketDaemon();
  SocketDaemon(const SocketDaemon&) = delete;
  SocketDaemon& operator=(const SocketDaemon&) = delete;

  // Whether the daemon came up (its socket appeared).
  bool running() const { return process_.running(); }
  const std::string& run_dir() const { return process_.run_dir(); }

  // Starts it (again); false when its socket does not appear within 10 s.
  bool start();
  // SIGKILL, and waits for it to be gone.
  void kill();
  // SIGTERM, and waits: true when it exited with status 0 (under the
  // sanitizers, also that it leaked nothing).
  bool stop();
  // SIGSTOP (returning once it has stopped) / SIGCONT: a daemon that takes
  // requests and never answers.
  void pause();
  void resume();

 private:
  StatsdProcess process_;
};

}  // namespace tallix::test

#endif
