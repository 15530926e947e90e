#include "goals.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "results.h"
#include "suite.h"

namespace tallix::bench {

namespace {

constexpr const char* kChildEnv = "TALLIX_BENCH_CHILD_OUT";
constexpr const char* kPinEnv = "TALLIX_BENCH_PIN";
constexpr const char* kStockEnv = "TALLIX_BENCH_STOCK_MALLOC";
// Sides run in a child: "stock:" with glibc's malloc as it comes; "pinned:"
// with the child, and the daemon and echo process it starts, on one CPU.
constexpr const char* kStock = "stock:";
constexpr const char* kPinned = "pinned:";

struct Goal {
  std::string what;
  std::string ours;  // a registered name, or "stock:" + one (run in a child)
  std::string against;  // likewise
  double at_most = 0;  // ours/against
  double stretch = 0;  // a lower ratio also aimed at (0: none)
  bool faults_below_5 = false;
};

std::vector<Goal> goals() {
  const std::string rtt200 = rtt_name(counter_request_len(200), counter_reply_len(200));
  return {
      {"1,000 interfaces over the socket vs the kernel's RTM_GETSTATS dump of 1,000 links",
       "ours/intf_get/socket/1000", "peer/netlink_getstats/1000", 1.0, 0.7, false},
      {"200 interfaces over the socket vs the raw SEQPACKET round trip of the same bytes",
       "ours/intf_get/socket/200", rtt200, 1.3, 0, false},
      {"the same, client and daemon (and echo process) on one CPU",
       std::string(kPinned) + "ours/intf_get/socket/200", std::string(kPinned) + rtt200, 1.3, 0, false},
      {"1,000 interfaces in-process, glibc malloc as it comes vs memory kept",
       std::string(kStock) + "ours/intf_get/inproc/1000", "ours/intf_get/inproc/1000", 1.2, 0, true},
      {"10,000 interfaces in-process, glibc malloc as it comes vs memory kept",
       std::string(kStock) + "ours/intf_get/inproc/10000", "ours/intf_get/inproc/10000", 1.2, 0, true},
      {"1,000 interfaces over the socket, glibc malloc as it comes vs memory kept",
       std::string(kStock) + "ours/intf_get/socket/1000", "ours/intf_get/socket/1000", 1.2, 0, true},
      {"10,000 interfaces over the socket, glibc malloc as it comes vs memory kept",
       std::string(kStock) + "ours/intf_get/socket/10000", "ours/intf_get/socket/10000", 1.2, 0, true},
      {"1,000 interfaces over the socket vs pipelined HGETALL of 1,000 hashes of 32 counters",
       "ours/intf_get/socket/1000", "peer/redis_hgetall/1000", 0.03, 0, false},
  };
}

// Results of the pairs are kept under names of their own, apart from the
// suite's rows.
std::string pair_name(const std::string& side) { return "pair/" + side; }

bool is_stock(const std::string& side) { return side.rfind(kStock, 0) == 0; }
bool is_pinned(const std::string& side) { return side.rfind(kPinned, 0) == 0; }
bool in_child(const std::string& side) { return is_stock(side) || is_pinned(side); }
std::string base_name(const std::string& side) {
  if (is_stock(side)) return side.substr(std::char_traits<char>::length(kStock));
  if (is_pinned(side)) return side.substr(std::char_traits<char>::length(kPinned));
  return side;
}

// One repetition of a child's side: this program again, running that one
// benchmark.
void run_child(const std::string& side, const std::string& min_time) {
  const std::string name = base_name(side);
  char path[] = "/tmp/tallix-bench-child-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  const std::string filter = "--benchmark_filter=^" + name + "(/|$)";
  const std::string time = "--benchmark_min_time=" + min_time;
  const pid_t pid = fork();
  if (pid == 0) {
    setenv(kChildEnv, path, 1);
    if (is_pinned(side)) setenv(kPinEnv, "1", 1);
    if (is_stock(side)) setenv(kStockEnv, "1", 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    execl("/proc/self/exe", "tallix_bench", filter.c_str(), "--benchmark_repetitions=1", time.c_str(),
          "--goal_rounds=0", static_cast<char*>(nullptr));
    _exit(127);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, key;
    fields >> kind >> key;
    if (kind == "S") {
      double v = 0;
      if (fields >> v) results().add_sample(pair_name(side), v);
    } else if (kind == "C") {
      const auto hash = key.find('#');
      double v = 0;
      if (hash != std::string::npos && (fields >> v))
        results().add_counter(pair_name(side), key.substr(hash + 1), v);
    } else if (kind == "K") {
      std::string why;
      std::getline(fields, why);
      results().add_skip(pair_name(side), why.empty() ? why : why.substr(1));
    }
  }
  unlink(path);
}

void run_side(const std::string& side, const std::string& min_time, benchmark::BenchmarkReporter* reporter) {
  if (in_child(side)) {
    run_child(side, min_time);
    return;
  }
  // The full name ends in /real_time.
  benchmark::RunSpecifiedBenchmarks(reporter, "^" + pair_name(side) + "(/|$)");
}

std::string us(std::optional<double> ns) {
  if (!ns) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, *ns >= 1e6 ? "%.0f us" : "%.1f us", *ns / 1e3);
  return buf;
}

std::string per_call(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", *v);
  return buf;
}

// The ratio of each round's pair.
std::vector<double> ratios(const Goal& g) {
  const auto* a = results().samples(pair_name(g.ours));
  const auto* b = results().samples(pair_name(g.against));
  std::vector<double> r;
  if (a == nullptr || b == nullptr) return r;
  for (size_t i = 0; i < std::min(a->size(), b->size()); ++i)
    if ((*b)[i] > 0) r.push_back((*a)[i] / (*b)[i]);
  return r;
}

std::string ratio_text(const std::vector<double>& r) {
  if (r.empty()) return "-";
  const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
  char buf[64];
  const char* f = *median_of(r) < 0.1 ? "%.3fx (%.3f-%.3f)" : "%.2fx (%.2f-%.2f)";
  std::snprintf(buf, sizeof buf, f, *median_of(r), *lo, *hi);
  return buf;
}

std::string side_label(const std::string& side) {
  if (is_stock(side)) return base_name(side) + " (stock malloc)";
  if (is_pinned(side)) return base_name(side) + " (one CPU)";
  return side;
}

int g_rounds = 0;

}  // namespace

const char* child_output() { return std::getenv(kChildEnv); }

bool child_pinned() { return std::getenv(kPinEnv) != nullptr; }
bool child_stock_malloc() { return std::getenv(kStockEnv) != nullptr; }

bool pin_to_one_cpu() {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      return sched_setaffinity(0, sizeof one, &one) == 0;
    }
  return false;
}

void write_child_results() {
  std::ofstream out(child_output());
  for (const auto& [name, values] : results().all_samples())
    for (double v : values) out << "S " << name << " " << v << "\n";
  for (const auto& [key, values] : results().all_counters())
    for (double v : values) out << "C " << key << " " << v << "\n";
  for (const auto& [name, why] : results().skipped()) out << "K " << name << " " << why << "\n";
}

void run_goals(int rounds, const std::string& min_time, benchmark::BenchmarkReporter* reporter) {
  g_rounds = rounds;
  if (rounds <= 0) return;
  const auto list = goals();
  // Each side under its pair name, one repetition per run.
  std::vector<std::string> sides;
  for (const Goal& g : list)
    for (const std::string& s : {g.ours, g.against})
      if (!in_child(s) && std::find(sides.begin(), sides.end(), s) == sides.end()) sides.push_back(s);
  for (const std::string& s : sides) {
    const auto* fn = registered(s);
    if (fn == nullptr) continue;
    const auto body = *fn;
    benchmark::RegisterBenchmark(pair_name(s).c_str(), [body](benchmark::State& st) { body(st); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(1);
  }
  // Goals that share a side (ours over the socket at 1,000) run it once per
  // round each, beside their own partner.
  for (int round = 0; round < rounds; ++round)
    for (const Goal& g : list) {
      run_side(g.ours, min_time, reporter);
      run_side(g.against, min_time, reporter);
    }
}

void print_goals(std::FILE* out) {
  if (g_rounds <= 0) return;
  std::fprintf(
      out,
      "\nGoals (%ld cores online), each ratio over %d rounds of adjacent pairs (ours, then the other, "
      "per round): median (range)\n\n",
      sysconf(_SC_NPROCESSORS_ONLN), g_rounds);
  std::fprintf(out,
               "| Goal | Ours (median) | Against | Against (median) | Ours/against | Faults per call, ours / "
               "against | Switches per call, ours | Verdict |\n");
  std::fprintf(out, "|---|---:|---|---:|---:|---:|---:|---|\n");
  for (const Goal& g : goals()) {
    const auto r = ratios(g);
    const auto ours = results().median_ns(pair_name(g.ours));
    const auto against = results().median_ns(pair_name(g.against));
    const auto f_ours = results().counter_median(pair_name(g.ours), "faults");
    const auto f_against = results().counter_median(pair_name(g.against), "faults");
    const auto sw = results().counter_median(pair_name(g.ours), "switches");
    char goal[96];
    std::snprintf(goal, sizeof goal, "at most %gx", g.at_most);
    std::string verdict = goal;
    if (g.stretch > 0) {
      char s[48];
      std::snprintf(s, sizeof s, " (stretch %gx)", g.stretch);
      verdict += s;
    }
    if (g.faults_below_5) verdict += ", faults below 5";
    if (r.empty()) {
      verdict += ": not measured";
    } else {
      const double m = *median_of(r);
      bool met = m <= g.at_most;
      if (g.faults_below_5) met = met && f_ours && *f_ours < 5;
      verdict += met ? ": met" : ": MISSED";
      if (met && g.stretch > 0) verdict += m <= g.stretch ? ", stretch met" : ", stretch missed";
    }
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s / %s | %s | %s |\n", g.what.c_str(), us(ours).c_str(),
                 side_label(g.against).c_str(), us(against).c_str(), ratio_text(r).c_str(),
                 per_call(f_ours).c_str(), per_call(f_against).c_str(), per_call(sw).c_str(),
                 verdict.c_str());
  }
  // Flatness from the rounds above: the socket at 200 and at 10,000.
  const auto a = results().median_ns(pair_name("ours/intf_get/socket/200"));
  const auto b = results().median_ns(pair_name("ours/intf_get/socket/10000"));
  std::string flat = "at most 1.2x: not measured";
  char buf[160];
  if (a && b) {
    const double growth = (*b / 10000) / (*a / 200);
    std::snprintf(buf, sizeof buf, "%.1f ns at 200, %.1f ns at 10,000: %.2fx; at most 1.2x: %s", *a / 200,
                  *b / 10000, growth, growth <= 1.2 ? "met" : "MISSED");
    flat = buf;
  }
  std::fprintf(out, "\nCost per interface over the socket, 200 to 10,000 (medians of the rounds): %s\n",
               flat.c_str());
  // The simulated service alone (its rows of the run above): what it spends
  // per record it writes.
  const auto s1 = results().median_ns("service/intf_get/1000");
  const auto s10 = results().median_ns("service/intf_get/10000");
  if (s1 || s10) {
    auto per = [](std::optional<double> t, double n) {
      if (!t) return std::string("-");
      char b[32];
      std::snprintf(b, sizeof b, "%.0f ns", *t / n);
      return std::string(b);
    };
    const bool met = s1 && s10 && *s1 / 1000 <= 50 && *s10 / 10000 <= 50;
    std::fprintf(out, "Simulated service, per record written: %s at 1,000, %s at 10,000; at most 50 ns: %s\n",
                 per(s1, 1000).c_str(), per(s10, 10000).c_str(),
                 (s1 && s10) ? (met ? "met" : "MISSED") : "not measured");
  }
}

}  // namespace tallix::bench
