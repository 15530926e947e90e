// Local clears: `clear ... local` records this user's baselines instead of
// clearing the service, `... local reset` drops them, and the one-line
// views and JSON records count from them.
#ifndef TALLIX_SHELL_LOCAL_CLEAR_H
#define TALLIX_SHELL_LOCAL_CLEAR_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "counter_fetch.h"
#include "parser.h"
#include "session.h"

namespace tallix::shell {

// Counters since this user's local baselines, in place. How many records
// had one, and when the oldest of them was taken.
struct BaselineUse {
  size_t applied = 0;
  int64_t oldest_ns = 0;
  std::map<uint32_t, int64_t> taken;  // key id: when its baseline was taken
};
BaselineUse apply_baselines(Session& s, Records* records);
// After baselines were applied: says on standard error how many were dropped
// as taken on another run of the service, and saves the file when any was
// dropped (they are gone for good).
void settle_baselines(Session& s);
// The line under a table some of whose rows count from baselines.
std::string baseline_note(const BaselineUse& use);

// clear ... local: baselines of this user instead of a clear of the service;
// local reset drops them.
Outcome run_local_clear(Session& s, const ParsedCommand& c);

}  // namespace tallix::shell

#endif
