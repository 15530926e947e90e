// The goals of the suite, each timed as adjacent pairs: ours, then what it
// is measured against, round after round, so that the load of a shared
// machine weighs on both sides of every ratio alike. Each of our sides runs
// in a process of its own started afresh every round, as a caller's program
// starts: glibc's malloc as it comes unless the side says tuned, its ports
// learned from the daemon it starts; the spread over the rounds is the
// spread over processes. The floors and peers run in the suite's process.
#ifndef TALLIX_BENCH_GOALS_H
#define TALLIX_BENCH_GOALS_H

#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

namespace tallix::bench {

// Runs `rounds` rounds of every goal's pair; `min_time` is passed to the
// child processes as --benchmark_min_time.
void run_goals(int rounds, const std::string& min_time, benchmark::BenchmarkReporter* reporter);
void print_goals(std::FILE* out);
// Only the goals whose description or sides contain `text` run and print
// (--goal_filter=TEXT; empty: all).
void set_goal_filter(const std::string& text);

// What one goal measured in this run, for the machine-readable output.
struct GoalResult {
  std::string what, ours, against;  // the goal, and its sides' labels
  double at_most = 0;  // ours/against
  bool faults_below_5 = false;  // also a goal on ours' faults per call
  bool syscall_goal = false;  // ours' system calls per call at most 4
  std::vector<double> ratios;  // one a round: one a fresh process of ours
  std::vector<double> ours_ns, against_ns;
  std::optional<double> faults, client_cpu_us, daemon_cpu_us;  // medians per call, ours
  std::optional<double> syscalls, brk;  // per call, both processes, where counted
};
std::vector<GoalResult> goal_results();
// The simulated service alone: for each size, its records and the time a
// record took in each fresh process (ns).
std::vector<std::pair<double, std::vector<double>>> service_record_ns();

// Set in a child that runs a side of a goal: where it writes what it
// measured.
const char* child_output();
// A child that runs a side on one CPU; and the pinning itself (what the
// child starts afterwards, the daemon and the echo process, inherits it).
bool child_pinned();
// A child that sets the malloc options of this repository's programs
// (tune_malloc()); any other keeps glibc's as they come.
bool child_tuned();
bool pin_to_one_cpu();
// Writes every repetition's time and counters to child_output().
void write_child_results();
// The machine's load average (1, 5 and 15 minutes), for the goals' heading.
std::string load_average();

}  // namespace tallix::bench

#endif
