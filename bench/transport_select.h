// Which backend the transport runs over for the benchmark at hand: the
// in-process registry, or Unix sockets to a statistics daemon that the
// suite starts (and stops when it is over).
#ifndef TALLIX_BENCH_TRANSPORT_SELECT_H
#define TALLIX_BENCH_TRANSPORT_SELECT_H

#include <string>

namespace tallix::bench {

// Set in the environment of a process whose daemon runs each connection
// wherever the kernel places it (tallix-statsd --no-follow-cpu).
inline constexpr const char* kNoFollowEnv = "TALLIX_BENCH_NO_FOLLOW";

void select_inproc_transport();
// False, with the reason, where there is no socket transport or daemon.
bool select_socket_transport(std::string* why);
// The CPU time the suite's daemon has used so far, all its threads, in ns
// (0 where there is none).
double daemon_cpu_ns();

}  // namespace tallix::bench

#endif
