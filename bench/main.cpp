// The benchmark suite's entry: registers every group, runs them with
// repetitions (median of the repetitions is what the table shows), tears
// down what the run started, and prints the table.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "goals.h"
#include "json_out.h"
#include "results.h"
#include "suite.h"
#include "table.h"
#include "tallix_frontend/malloc_tuning.h"

namespace {

// Whether --benchmark_list_tests with what follows its name (`rest`: empty,
// or "=VALUE") asks for the list, as the benchmark library reads the flag.
bool lists(const char* rest) {
  if (*rest == '\0') return true;
  if (*rest != '=') return false;  // another flag that starts the same
  std::string v = rest + 1;
  if (v.size() == 1)
    return std::isalnum(static_cast<unsigned char>(v[0])) != 0 && std::strchr("0fFnN", v[0]) == nullptr;
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v != "false" && v != "no" && v != "off";
}

}  // namespace

int main(int argc, char** argv) {
  using namespace tallix::bench;
  // Freed memory stays with the process, so that every row (ours and the
  // floors alike) measures copying and allocating, not the page faults of
  // memory handed back to the kernel and taken again: the options the
  // programs of this repository set. A child running a side of a goal
  // keeps glibc's own unless the side says tuned.
  const bool child = child_output() != nullptr;
  if (!child || child_tuned()) tallix::frontend::tune_malloc();
  if (child && child_pinned() && !pin_to_one_cpu()) return 1;
  // Defaults that a command-line flag of the same name overrides. The goal
  // pairs run after the table's rows: 7 rounds in a full run, none when a
  // filter picks rows (--goal_rounds=N sets it).
  std::vector<char*> args;
  int goal_rounds = -1;
  std::string json_out;  // --json_out=FILE: the figures in JSON as well
  bool has_filter = false;
  bool list_only = false;  // --benchmark_list_tests: the rows' names, nothing run
  std::string min_time_value = "0.05";
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--goal_rounds=", 14) == 0) {
      goal_rounds = std::atoi(argv[i] + 14);
      continue;
    }
    if (std::strncmp(argv[i], "--json_out=", 11) == 0) {
      json_out = argv[i] + 11;
      continue;
    }
    if (std::strncmp(argv[i], "--goal_filter=", 14) == 0) {
      set_goal_filter(argv[i] + 14);
      continue;
    }
    has_filter |= std::strncmp(argv[i], "--benchmark_filter", 18) == 0;
    if (std::strncmp(argv[i], "--benchmark_list_tests", 22) == 0) list_only = lists(argv[i] + 22);
    if (std::strncmp(argv[i], "--benchmark_min_time=", 21) == 0) min_time_value = argv[i] + 21;
    args.push_back(argv[i]);
  }
  if (goal_rounds < 0) goal_rounds = has_filter ? 0 : 7;
  std::string reps = "--benchmark_repetitions=5";
  std::string min_time = "--benchmark_min_time=0.05";
  // Repetitions of different benchmarks run in random order, so that a
  // machine whose load drifts during the run (other jobs on shared cores)
  // weighs on ours and on the floors alike.
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  bool has_reps = false, has_min = false, has_interleave = false;
  for (size_t i = 1; i < args.size(); ++i) {
    has_reps |= std::strncmp(args[i], "--benchmark_repetitions", 23) == 0;
    has_min |= std::strncmp(args[i], "--benchmark_min_time", 20) == 0;
    has_interleave |= std::strncmp(args[i], "--benchmark_enable_random_interleaving", 38) == 0;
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
  if (list_only) {
    run_end_hooks();
    benchmark::Shutdown();
    return 0;
  }
  if (child) {
    write_child_results();
    run_end_hooks();
    benchmark::Shutdown();
    return 0;
  }
  run_goals(goal_rounds, min_time_value, &reporter);
  run_end_hooks();
  benchmark::Shutdown();
  print_table(stdout);
  print_goals(stdout);
  if (!json_out.empty() && !write_json(json_out)) {
    std::fprintf(stderr, "cannot write %s\n", json_out.c_str());
    return 1;
  }
  return 0;
}
