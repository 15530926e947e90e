// The run's figures in a machine-readable form (JSON), for scripts/bench-runs:
// the host (cores, CPU, load average when the goals ran), each comparison of
// the table of operations, and each goal with every fresh process's ratio.
#ifndef TALLIX_BENCH_JSON_OUT_H
#define TALLIX_BENCH_JSON_OUT_H

#include <string>

namespace tallix::bench {

// Writes them to `path`; false when it cannot be written.
bool write_json(const std::string& path);

}  // namespace tallix::bench

#endif
