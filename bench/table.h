// The one table of a run: each operation's median beside its floor and its
// peer, the ratios from the same run, and the goal each is read against.
#ifndef TALLIX_BENCH_TABLE_H
#define TALLIX_BENCH_TABLE_H

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace tallix::bench {

void print_table(std::FILE* out);

// One comparison of the table: an operation's median beside its floor's or
// its peer's, both from this run, for the machine-readable output.
struct OperationResult {
  std::string what;  // the operation
  std::string against;  // its floor or peer
  bool peer = false;  // against a peer rather than a floor
  std::optional<double> ours_ns, against_ns;
  double at_most = 0;  // ours/against at most this; 0: no goal
};
std::vector<OperationResult> operation_results();
std::string cpu_model();

}  // namespace tallix::bench

#endif
