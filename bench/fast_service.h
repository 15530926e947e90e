// A statistics service on the in-process transport that costs as little as
// a service can: every reply is built once, ahead of time, and handed out
// as a copy (VLAN replies get their VLAN ids patched in). It answers
// interface get, clear and set-rate requests, and VLAN get and get-next
// requests over VLANs 1 to 4,094.
#ifndef TALLIX_BENCH_FAST_SERVICE_H
#define TALLIX_BENCH_FAST_SERVICE_H

namespace tallix::bench {

// Puts the in-process backend in place with the fast service registered at
// the statistics service's address, and the benchmark chassis installed.
void use_fast_service();

}  // namespace tallix::bench

#endif
