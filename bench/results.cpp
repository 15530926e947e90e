/*
 * Collects what the benchmarks report and answers questions about it by benchmark name. The
 * reporter passes each repetition into the shared Results object, times converted to nanoseconds,
 * before it decides what the console shows. Medians are computed on request from the stored
 * values, and an unknown name gives nullopt or null. Notes are kept apart from the results, in
 * order of first appearance.
 */
#include "results.h"

#include <algorithm>

namespace tallix::bench {

namespace {

double to_ns(double value, benchmark::TimeUnit unit) {
  switch (unit) {
    case benchmark::kNanosecond: return value;
    case benchmark::kMicrosecond: return value * 1e3;
    case benchmark::kMillisecond: return value * 1e6;
    case benchmark::kSecond: return value * 1e9;
  }
  return value;
}

}  // namespace

// Taken by value, so sorting leaves the caller's order of repetitions alone. An even count
// averages the middle two: 4, 1, 3, 2 gives (2 + 3) / 2 = 2.5.
std::optional<double> median_of(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::optional<double> Results::median_ns(const std::string& name) const {
  auto it = samples_.find(name);
  if (it == samples_.end()) return std::nullopt;
  return median_of(it->second);
}

const std::vector<double>* Results::samples(const std::string& name) const {
  auto it = samples_.find(name);
  return it == samples_.end() ? nullptr : &it->second;
}

std::optional<double> Results::counter_median(const std::string& name, const std::string& counter) const {
  // The key must be joined with the same "#" that add_counter uses.
  auto it = counters_.find(name + "#" + counter);
  if (it == counters_.end()) return std::nullopt;
  return median_of(it->second);
}

std::optional<std::string> Results::skip_reason(const std::string& name) const {
  auto it = skipped_.find(name);
  if (it == skipped_.end()) return std::nullopt;
  return it->second;
}

Results& results() {
  static Results r;
  return r;
}

namespace {
std::vector<std::string>& note_list() {
  static std::vector<std::string> n;
  return n;
}
}  // namespace

// A benchmark function can run several times and repeat its note, so a text already present is
// dropped.
void note(const std::string& text) {
  auto& n = note_list();
  if (std::find(n.begin(), n.end(), text) == n.end()) n.push_back(text);
}

const std::vector<std::string>& notes() { return note_list(); }

void CollectingReporter::ReportRuns(const std::vector<Run>& runs) {
  std::vector<Run> shown;
  for (const Run& run : runs) {
    if (run.run_type == Run::RT_Iteration) {
      const std::string name = run.run_name.function_name;  // sizes are part of every name
      if (run.error_occurred) {
        results().add_skip(name, run.error_message);
      } else {
        // The adjusted time is per iteration but in the run's own unit, hence the conversion.
        results().add_sample(name, to_ns(run.GetAdjustedRealTime(), run.time_unit));
        for (const auto& [key, counter] : run.counters) results().add_counter(name, key, counter.value);
      }
    }
    // With repetitions the console shows the aggregates (and a skip once);
    // every repetition is still kept above.
    const bool repeated = run.repetitions > 1;
    // An aggregate is shown in place of its repetitions. A skip is shown for repetition 0 or for a
    // run without an index, so three failing repetitions print one line.
    if (!repeated || run.run_type == Run::RT_Aggregate || (run.error_occurred && run.repetition_index <= 0))
      shown.push_back(run);
  }
  if (!shown.empty()) ConsoleReporter::ReportRuns(shown);
}

}  // namespace tallix::bench
