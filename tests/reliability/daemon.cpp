/*
 * Runs the daemon process for a test and points the transport at its socket only when the
 * constructor's start succeeds; later starts, stops and kills leave the transport setting alone.
 */
#include "daemon.h"

#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"

namespace tallix::test {

namespace p = tallix::platform;

// On its real clock, as in service.
Daemon::Daemon() : process_("", false) {
  if (start()) p::xport_use_socket(process_.run_dir());
}

Daemon::~Daemon() {
  // Leave the socket first, while the process behind it still exists.
  p::xport_use_inproc();
  process_.kill_now();
}

bool Daemon::start() { return process_.start(); }

void Daemon::kill() { process_.kill_now(); }

bool Daemon::stop() { return process_.stop() == 0; }

void Daemon::pause() { process_.pause(); }

void Daemon::resume() { process_.resume(); }

}  // namespace tallix::test
