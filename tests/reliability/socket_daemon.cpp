/*
 * Forwards control of the daemon to a StatsdProcess and ties the process-wide transport to the
 * object's lifetime: the socket is selected only after a successful start, and the in-process
 * transport returns before the kill.
 */
#include "socket_daemon.h"

#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"

namespace tallix::test {

namespace p = tallix::platform;

// On its real clock, as in service.
SocketDaemon::SocketDaemon() : process_("", false) {
  if (start()) p::xport_use_socket(process_.run_dir());
}

SocketDaemon::~SocketDaemon() {
  p::xport_use_inproc();
  process_.kill_now();
}

bool SocketDaemon::start() { return process_.start(); }

void SocketDaemon::kill() { process_.kill_now(); }

bool SocketDaemon::stop() { return process_.stop() == 0; }

void SocketDaemon::pause() { process_.pause(); }

void SocketDaemon::resume() { process_.resume(); }

}  // namespace tallix::test
