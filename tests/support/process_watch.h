// What a test can see of a running process from /proc: for tests that check
// a daemon's descriptors and memory come back after hostile peers leave.
#ifndef TALLIX_TESTS_SUPPORT_PROCESS_WATCH_H
#define TALLIX_TESTS_SUPPORT_PROCESS_WATCH_H

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace tallix::test {

// The open descriptors of `pid` (0 when /proc cannot be read).
size_t fd_count(pid_t pid);

// What each open descriptor of `pid` is ("3 -> socket:[123]", one per
// line): for the message of a failed fd_count check.
std::string fd_targets(pid_t pid);

// A "Name: value" line of /proc/PID/status, as a number (kB for memory);
// -1 when there is none.
long status_value(pid_t pid, const std::string& name);

}  // namespace tallix::test

#endif
