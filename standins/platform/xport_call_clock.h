// The one wait of a call. A library call may take several steps of the
// platform on its caller's thread: learn the port table from the daemon
// (inside an interface-index lookup), connect, send, then receive. They
// share the call's wait, counted from its first step:
//   - the steps before the request is out (learning, connecting, sending)
//     end by the first step plus the short wait (10 wait units, the least
//     the library waits for any reply; at least 250 ms);
//   - the receive ends by the first step plus the wait it is given.
// So a call against a daemon that stopped answering returns within its wait,
// whatever it did before (the margin is what closing a connection and
// waking up cost, a few milliseconds; with wait units so small that the
// short wait is under 250 ms, within that floor).
//
// A call begins with its send, or with an ask for the port table that timed
// out and that the send follows at once (within kFollowOn: the library builds
// the request in between): an ask the daemon answered shows it alive, and
// the call's wait then starts with the send. It ends when its receive
// returns anything but EINTR (the library receives again after an
// interrupt, still within the same wait).
#ifndef TALLIX_PLATFORM_XPORT_CALL_CLOCK_H
#define TALLIX_PLATFORM_XPORT_CALL_CLOCK_H

#include <chrono>

namespace tallix::platform::call_clock {

using Clock = std::chrono::steady_clock;

// A step before the request (a learning of the port table, a send) begins
// on this thread: it opens the call unless one is open and its last step
// ended just now.
void step_begins();
// That step ended.
void step_ended();
// The call is over without a receive: a step failed in a way that ends it
// (a send that failed, a port-table ask refused at once). The next step
// opens a call of its own, with a wait of its own.
void call_ended();
// When the steps before the request must be done: the call's first step
// plus the short wait (now, once an exchange of the thread's wait scope
// timed out).
Clock::time_point request_deadline();
// The time left of a receive that was given `wait`: until the call's first
// step plus `wait` (from now when no call is open), 0 once a receive of the
// thread's wait scope timed out.
std::chrono::microseconds receive_left(std::chrono::microseconds wait);
// The receive returned `result` (0 or an errno).
void receive_ended(int result);
// The port table was asked for in vain (the ask timed out) in this thread's
// call; whether it was.
void note_ask_failed();
bool ask_failed();

}  // namespace tallix::platform::call_clock

#endif
