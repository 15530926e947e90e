// The benchmark suite's entry: registers every group, runs them with
// repetitions (median of the repetitions is what the table shows), tears
// down what the run started, and prints the table.
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "results.h"
#include "suite.h"
#include "table.h"

int main(int argc, char** argv) {
  using namespace tallix::bench;
  // Freed memory stays with the process, so that every row (ours and the
  // floors alike) measures copying and allocating, not the page faults of
  // memory handed back to the kernel and taken again.
  mallopt(M_MMAP_THRESHOLD, 64 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
  // Defaults that a command-line flag of the same name overrides.
  std::vector<char*> args(argv, argv + argc);
  std::string reps = "--benchmark_repetitions=5";
  std::string min_time = "--benchmark_min_time=0.05";
  // Repetitions of different benchmarks run in random order, so that a
  // machine whose load drifts during the run (other jobs on shared cores)
  // weighs on ours and on the floors alike.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool has_reps = false, has_min = false, has_interleave = false;
  for (int i = 1; i < argc; ++i) {
    has_reps |= std::strncmp(argv[i], "--benchmark_repetitions", 23) == 0;
    has_min |= std::strncmp(argv[i], "--benchmark_min_time", 20) == 0;
    has_interleave |= std::strncmp(argv[i], "--benchmark_enable_random_interleaving", 38) == 0;
  }
  if (!has_reps) args.insert(args.begin() + 1, reps.data());
  if (!has_min) args.insert(args.begin() + 1, min_time.data());
  if (!has_interleave) args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  args.push_back(nullptr);

  register_floor_memory();
  register_floor_seqpacket();
  register_peer_netlink();
  register_peer_redis();
  register_ops_inproc();
  register_ops_socket();
  register_ops_vlan();
  register_ops_tlv();
  register_service_records();

  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  CollectingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  run_end_hooks();
  benchmark::Shutdown();
  print_table(stdout);
  return 0;
}
