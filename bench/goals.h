// The goals of the suite, each timed as adjacent pairs: ours, then what it
// is measured against, then ours again, round after round, so that the
// load of a shared machine weighs on both sides of every ratio alike. A
// side marked "stock" runs in a child process of this program that keeps
// glibc's malloc options as they come, as an outside caller's program does;
// a side marked "pinned" runs in a child on one CPU, with the processes it
// talks to, since wake-ups across CPUs set the floor of small exchanges.
#ifndef TALLIX_BENCH_GOALS_H
#define TALLIX_BENCH_GOALS_H

#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

namespace tallix::bench {

// Runs `rounds` rounds of every goal's pair; `min_time` is passed to the
// child processes as --benchmark_min_time.
void run_goals(int rounds, const std::string& min_time, benchmark::BenchmarkReporter* reporter);
void print_goals(std::FILE* out);

// Set in a child that runs the stock side of a goal: where it writes what it
// measured.
const char* child_output();
// A child that runs a side on one CPU; and the pinning itself (what the
// child starts afterwards, the daemon and the echo process, inherits it).
bool child_pinned();
// A child that keeps glibc's malloc options as they come.
bool child_stock_malloc();
bool pin_to_one_cpu();
// Writes every repetition's time and counters to child_output().
void write_child_results();

}  // namespace tallix::bench

#endif
