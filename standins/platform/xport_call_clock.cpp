#include "xport_call_clock.h"

#include <algorithm>
#include <cerrno>

#include "tallix_platform/xport_service.h"
#include "wire/messages.h"

namespace tallix::platform {

namespace {

using call_clock::Clock;

// A send that begins this soon after an ask for the port table that timed
// out belongs to the same call.
constexpr auto kFollowOn = std::chrono::milliseconds(100);
// The steps before the request get the short wait, but never less than
// this: a daemon slowed down (a sanitizer build, a loaded machine) still
// answers an ask for its port table when tests shrink the wait unit.
constexpr auto kRequestFloor = std::chrono::milliseconds(250);

struct ThreadCall {
  bool open = false;
  Clock::time_point began{};
  Clock::time_point last_step_ended{};
  unsigned scopes = 0;  // XportWaitScope nesting on this thread
  bool scope_timed_out = false;
  bool ask_failed = false;  // this call asked for the port table in vain
};

ThreadCall& this_call() {
  thread_local ThreadCall call;
  return call;
}

}  // namespace

namespace call_clock {

void step_begins() {
  ThreadCall& c = this_call();
  const auto now = Clock::now();
  // Only an ask that timed out counts against the call that follows it: a
  // daemon that answered it is alive, and the call's wait starts afresh.
  if (c.open && c.ask_failed && now - c.last_step_ended <= kFollowOn) return;
  c.open = true;
  c.began = now;
  c.ask_failed = false;
}

void step_ended() { this_call().last_step_ended = Clock::now(); }

void call_ended() { this_call().open = false; }

Clock::time_point request_deadline() {
  ThreadCall& c = this_call();
  if (c.scopes != 0 && c.scope_timed_out) return Clock::now();
  const auto short_wait =
      std::max<std::chrono::microseconds>(xport_wait_unit() * wire::kWaitSmall, kRequestFloor);
  return (c.open ? c.began : Clock::now()) + short_wait;
}

std::chrono::microseconds receive_left(std::chrono::microseconds wait) {
  ThreadCall& c = this_call();
  if (c.scopes != 0 && c.scope_timed_out) return std::chrono::microseconds(0);
  if (!c.open) return wait;
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(c.began + wait - Clock::now());
  return left.count() > 0 ? left : std::chrono::microseconds(0);
}

void receive_ended(int result) {
  ThreadCall& c = this_call();
  if (result == EINTR) return;
  c.open = false;
  if (result == ETIMEDOUT && c.scopes != 0) c.scope_timed_out = true;
}

void note_ask_failed() {
  ThreadCall& c = this_call();
  c.ask_failed = true;
  if (c.scopes != 0) c.scope_timed_out = true;
}

bool ask_failed() {
  const ThreadCall& c = this_call();
  return c.open && c.ask_failed;
}

}  // namespace call_clock

XportWaitScope::XportWaitScope() {
  ThreadCall& c = this_call();
  if (c.scopes++ == 0) c.scope_timed_out = false;
}

XportWaitScope::~XportWaitScope() { --this_call().scopes; }

}  // namespace tallix::platform
