// What one run of the suite found: the median real time of every benchmark
// that ran, why each of the others could not run, and notes on how the run
// was set up (which interface kind the kernel offered, and such).
#ifndef TALLIX_BENCH_RESULTS_H
#define TALLIX_BENCH_RESULTS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace tallix::bench {

// The median of some values (none: nullopt).
std::optional<double> median_of(std::vector<double> v);

class Results {
 public:
  void add_sample(const std::string& name, double ns) { samples_[name].push_back(ns); }
  void add_counter(const std::string& name, const std::string& counter, double value) {
    counters_[name + "#" + counter].push_back(value);
  }
  // Every repetition's time, in the order they ran.
  const std::vector<double>* samples(const std::string& name) const;
  // Every repetition's value of a counter, in the order they ran.
  const std::vector<double>* counter_values(const std::string& name, const std::string& counter) const {
    auto it = counters_.find(name + "#" + counter);
    return it == counters_.end() ? nullptr : &it->second;
  }
  // Median over the repetitions of a counter (faults, switches).
  std::optional<double> counter_median(const std::string& name, const std::string& counter) const;
  const std::map<std::string, std::vector<double>>& all_samples() const { return samples_; }
  const std::map<std::string, std::vector<double>>& all_counters() const { return counters_; }
  void add_skip(const std::string& name, const std::string& why) { skipped_[name] = why; }
  // Median over the repetitions, in nanoseconds per iteration.
  std::optional<double> median_ns(const std::string& name) const;
  std::optional<std::string> skip_reason(const std::string& name) const;
  const std::map<std::string, std::string>& skipped() const { return skipped_; }

 private:
  std::map<std::string, std::vector<double>> samples_;
  std::map<std::string, std::vector<double>> counters_;  // "name#counter"
  std::map<std::string, std::string> skipped_;
};

Results& results();

// A line printed under the table.
void note(const std::string& text);
const std::vector<std::string>& notes();

// Shows what the console reporter shows (aggregates only when there are
// repetitions) and keeps every repetition's time for the table.
class CollectingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;
};

}  // namespace tallix::bench

#endif
