#include "goals.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

#include "results.h"
#include "suite.h"
#include "transport_select.h"

namespace tallix::bench {

namespace {

constexpr const char* kChildEnv = "TALLIX_BENCH_CHILD_OUT";
constexpr const char* kPinEnv = "TALLIX_BENCH_PIN";
constexpr const char* kTunedEnv = "TALLIX_BENCH_TUNED";
constexpr const char* kIterationsEnv = "TALLIX_BENCH_ITERATIONS";
// The spin budget of the sides that wait adaptively (client and daemon).
constexpr const char* kSpinBudgetUs = "200";
// The one setting the docs give a program that cannot be changed: both
// malloc thresholds of tune_malloc() in one variable.
constexpr const char* kOneSetting =
    "glibc.malloc.mmap_threshold=67108864:glibc.malloc.trim_threshold=134217728";

// A side of a goal: a registered benchmark name behind prefixes that say how
// its fresh process starts. Without one it starts as an outside caller's
// program does: glibc's malloc as it comes, its ports learned from the
// daemon. "tuned:" calls tune_malloc() first (as this repository's
// programs do); "env:" puts the two MALLOC_* thresholds in its environment
// instead; "thp:" asks glibc for huge pages (GLIBC_TUNABLES); "spin:" waits
// adaptively (TALLIX_XPORT_SPIN_US, inherited by the daemon it starts);
// "pinned:" runs it, and what it starts, on one CPU; "nofollow:" starts its
// daemon with --no-follow-cpu; "chassis:" gives its daemon a chassis of as
// many ports as the benchmark's name ends with (an outside caller on a
// switch of that size: the port directory it learns is no larger);
// "tunables:" sets both malloc thresholds in one GLIBC_TUNABLES. "suite:"
// runs it in
// this process instead (the floors and peers), one repetition a round.
struct Side {
  std::string name;
  bool tuned = false, env = false, thp = false, spin = false, pinned = false, suite = false, nofollow = false;
  bool chassis = false, tunables = false;
};

Side parse_side(const std::string& s) {
  Side side;
  std::string rest = s;
  for (;;) {
    const auto colon = rest.find(':');
    if (colon == std::string::npos) break;
    const std::string p = rest.substr(0, colon);
    if (p == "tuned")
      side.tuned = true;
    else if (p == "env")
      side.env = true;
    else if (p == "thp")
      side.thp = true;
    else if (p == "spin")
      side.spin = true;
    else if (p == "pinned")
      side.pinned = true;
    else if (p == "suite")
      side.suite = true;
    else if (p == "nofollow")
      side.nofollow = true;
    else if (p == "chassis")
      side.chassis = true;
    else if (p == "tunables")
      side.tunables = true;
    else
      break;
    rest = rest.substr(colon + 1);
  }
  side.name = rest;
  return side;
}

struct Goal {
  std::string what;
  std::string ours;
  std::string against;
  double at_most = 0;  // ours/against (times `scale`); 0: reported, no goal
  bool faults_below_5 = false;
  double scale = 1;  // the ratio is multiplied by it (per interface: 200 / 16,000)
  bool count_syscalls = false;  // ours' system calls per call, both sides
};

std::vector<Goal> all_goals() {
  const std::string rtt200 = rtt_name(counter_request_len(200), counter_reply_len(200));
  const std::string clear_rtt = rtt_lookups_name(counter_request_len(200), kClearReplyBytes, 200);
  const std::string rate_rtt = rtt_lookups_name(set_rate_request_len(200), kSetRateReplyBytes, 200);
  const std::string s1000 = "ours/intf_get/socket/1000";
  std::vector<Goal> list = {
      {"1,000 interfaces over the socket vs the kernel's RTM_GETSTATS dump of 1,000 links", "tuned:" + s1000,
       "suite:peer/netlink_getstats/1000", 0.4, false, 1, true},
      {"the same, the daemon not following its client's CPU (--no-follow-cpu)", "tuned:nofollow:" + s1000,
       "suite:peer/netlink_getstats/1000", 0.4, false, 1, false},
      {"the same with the adaptive wait (client and daemon spin up to 200 us)", "tuned:spin:" + s1000,
       "suite:peer/netlink_getstats/1000", 0.4, false, 1, true},
      {"200 interfaces over the socket vs the raw SEQPACKET round trip of the same bytes",
       "tuned:ours/intf_get/socket/200", "suite:" + rtt200, 1.0, false, 1, true},
      {"the same, the daemon not following its client's CPU (--no-follow-cpu)",
       "tuned:nofollow:ours/intf_get/socket/200", "suite:" + rtt200, 1.0, false, 1, false},
      {"the same, client and daemon (and echo process) on one CPU", "tuned:pinned:ours/intf_get/socket/200",
       "pinned:" + rtt200, 1.1, false, 1, false},
      {"the same on free CPUs with the adaptive wait", "tuned:spin:ours/intf_get/socket/200",
       "suite:" + rtt200, 1.0, false, 1, true},
      {"clear 200 over the socket vs its floor: the raw round trip of its bytes and its interface-index "
       "calls",
       "tuned:ours/clear/socket/200", "suite:" + clear_rtt, 1.3, false, 1, true},
      {"set rate 200 over the socket vs its floor: the raw round trip of its bytes and its interface-index "
       "calls",
       "tuned:ours/set_rate/socket/200", "suite:" + rate_rtt, 1.3, false, 1, true},
      {"cost per interface over the socket, 16,000 vs 200", "tuned:goal/intf_get/socket/16000",
       "tuned:ours/intf_get/socket/200", 1.2, false, 200.0 / 16000.0, false},
  };
  // What a caller with glibc's malloc as it comes pays, against the same
  // get with tune_malloc(); at 1,000 also with the settings that remove it.
  for (const char* n : {"200", "500", "1000", "10000"}) {
    const std::string name = std::string(std::string(n) == "500" ? "goal" : "ours") + "/intf_get/socket/" + n;
    list.push_back(
        {std::string(n) + " interfaces over the socket, glibc's malloc as it comes vs tune_malloc()", name,
         "tuned:" + name, 1.2, true, 1, false});
  }
  // An outside caller on a switch of N ports, learning them from the
  // daemon, glibc's malloc as it comes; and the same with the docs' one
  // setting. Against the same get tuned.
  for (const char* n : {"200", "1000", "10000"}) {
    const std::string name = std::string("chassis:ours/intf_get/socket/") + n;
    list.push_back({std::string("outside caller, a switch of ") + n +
                        " ports, glibc's malloc as it comes vs tune_malloc()",
                    name, "tuned:" + name, 0, false, 1, true});
    list.push_back({std::string("outside caller, a switch of ") + n +
                        " ports, GLIBC_TUNABLES thresholds vs tune_malloc()",
                    "tunables:" + name, "tuned:" + name, 1.2, true, 1, true});
  }
  list.push_back({"1,000, the two MALLOC_* thresholds in the environment vs tune_malloc()", "env:" + s1000,
                  "tuned:" + s1000, 1.2, true, 1, false});
  list.push_back({"1,000, GLIBC_TUNABLES=glibc.malloc.hugetlb=1 vs tune_malloc()", "thp:" + s1000,
                  "tuned:" + s1000, 1.2, true, 1, false});
  return list;
}

std::string& goal_filter() {
  static std::string text;
  return text;
}

std::vector<Goal> goals() {
  std::vector<Goal> kept;
  for (Goal& g : all_goals())
    if (goal_filter().empty() ||
        (g.what + " " + g.ours + " " + g.against).find(goal_filter()) != std::string::npos)
      kept.push_back(std::move(g));
  return kept;
}

// The simulated service alone, per record, in fresh processes.
const char* const kServiceRows[] = {"service/intf_get/1000", "service/intf_get/10000"};
constexpr double kServiceRecords[] = {1000, 10000};

// Results of the goals are kept under names of their own, apart from the
// suite's rows.
std::string pair_name(const std::string& side) { return "pair/" + side; }

// What the child of a side is told, and where it writes what it measured.
void child_environment(const Side& side, const char* out) {
  setenv(kChildEnv, out, 1);
  if (side.pinned) setenv(kPinEnv, "1", 1);
  if (side.tuned) setenv(kTunedEnv, "1", 1);
  if (side.env) {
    setenv("MALLOC_MMAP_THRESHOLD_", "67108864", 1);
    setenv("MALLOC_TRIM_THRESHOLD_", "134217728", 1);
  }
  if (side.thp) setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 1);
  if (side.tunables) setenv("GLIBC_TUNABLES", kOneSetting, 1);
  if (side.chassis)
    setenv(kChassisPortsEnv, side.name.substr(side.name.rfind('/') + 1).c_str(), 1);
  else
    unsetenv(kChassisPortsEnv);
  if (side.nofollow)
    setenv(kNoFollowEnv, "1", 1);
  else
    unsetenv(kNoFollowEnv);
  if (side.spin)
    setenv("TALLIX_XPORT_SPIN_US", kSpinBudgetUs, 1);
  else
    unsetenv("TALLIX_XPORT_SPIN_US");
}

// Runs this program again as the side's fresh process, running that one
// benchmark once, optionally under `wrapper` (strace); false when it did
// not run.
bool spawn(const Side& side, const std::string& min_time, const char* out,
           const std::vector<std::string>& wrapper, long iterations) {
  const std::string filter = "--benchmark_filter=^" + side.name + "(/|$)";
  const std::string time = "--benchmark_min_time=" + min_time;
  const pid_t pid = fork();
  if (pid == 0) {
    child_environment(side, out);
    if (iterations > 0) setenv(kIterationsEnv, std::to_string(iterations).c_str(), 1);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDOUT_FILENO);
      if (!wrapper.empty()) dup2(null, STDERR_FILENO);
    }
    std::vector<std::string> args = wrapper;
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) _exit(127);
    self[len] = '\0';
    args.insert(args.end(), {self, filter, "--benchmark_repetitions=1", time, "--goal_rounds=0"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void read_child(const std::string& key, const char* path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string kind, name;
    fields >> kind >> name;
    if (kind == "S") {
      double v = 0;
      if (fields >> v) results().add_sample(key, v);
    } else if (kind == "C") {
      const auto hash = name.find('#');
      double v = 0;
      if (hash != std::string::npos && (fields >> v)) results().add_counter(key, name.substr(hash + 1), v);
    } else if (kind == "K") {
      std::string why;
      std::getline(fields, why);
      results().add_skip(key, why.empty() ? why : why.substr(1));
    }
  }
}

// One repetition of a side in a fresh process.
void run_child(const std::string& key, const Side& side, const std::string& min_time) {
  char path[] = "/tmp/tallix-bench-child-XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return;
  close(fd);
  if (spawn(side, min_time, path, {}, 0)) read_child(key, path);
  unlink(path);
}

// A side of goal `goal`, kept under `key` (its own for each goal, so that
// every ratio pairs the two sides of one round) and under its pair name
// (every run of that side).
void run_side(const std::string& key, const std::string& s, const std::string& min_time,
              benchmark::BenchmarkReporter* reporter) {
  const Side side = parse_side(s);
  const std::string all = pair_name(s);
  const size_t before = results().samples(all) != nullptr ? results().samples(all)->size() : 0;
  if (side.suite)
    benchmark::RunSpecifiedBenchmarks(reporter, "^" + all + "(/|$)");  // the full name ends in /real_time
  else
    run_child(all, side, min_time);
  const auto* got = results().samples(all);
  if (got == nullptr || got->size() == before) return;
  results().add_sample(key, got->back());
  for (const char* c : {"faults", "client_cpu_us", "daemon_cpu_us"})
    if (const auto* v = results().counter_values(all, c); v != nullptr && !v->empty())
      results().add_counter(key, c, v->back());
}

std::string goal_key(size_t goal, const char* which) { return "goal" + std::to_string(goal) + "/" + which; }

// System calls per call of a side, both processes together: the side's
// process and the daemon it starts run under strace -f -c twice, with two
// numbers of calls; the difference of the two totals over the difference of
// the calls leaves out everything the start and the end cost.
std::map<std::string, double>& syscalls_per_call() {
  static std::map<std::string, double> m;
  return m;
}
std::string g_syscall_note;

struct Counted {
  double total = 0;
  double brk = 0;
};

// brk per call, where counted.
std::map<std::string, double>& brk_per_call() {
  static std::map<std::string, double> m;
  return m;
}

std::optional<Counted> strace_total(const Side& side, long iterations) {
  char out[] = "/tmp/tallix-bench-strace-XXXXXX";
  char child[] = "/tmp/tallix-bench-child-XXXXXX";
  const int a = mkstemp(out), b = mkstemp(child);
  if (a >= 0) close(a);
  if (b >= 0) close(b);
  std::optional<Counted> total;
  if (a >= 0 && b >= 0 && spawn(side, "0.01", child, {"strace", "-f", "-c", "-qq", "-o", out}, iterations)) {
    std::ifstream in(out);
    std::string line;
    Counted c;
    while (std::getline(in, line)) {
      std::istringstream f(line);
      std::vector<std::string> w;
      for (std::string x; f >> x;) w.push_back(x);
      // "100.00 seconds usecs/call calls [errors] syscall|total"
      if (w.size() < 5) continue;
      if (w.back() == "brk") c.brk = std::atof(w[3].c_str());
      if (w.back() == "total") {
        c.total = std::atof(w[3].c_str());
        total = c;
      }
    }
  }
  unlink(out);
  unlink(child);
  return total;
}

void count_syscalls(const std::string& s, long few, long many) {
  const Side side = parse_side(s);
  const auto lo = strace_total(side, few);
  const auto hi = strace_total(side, many);
  if (lo && hi) {
    syscalls_per_call()[s] = (hi->total - lo->total) / static_cast<double>(many - few);
    brk_per_call()[s] = (hi->brk - lo->brk) / static_cast<double>(many - few);
  }
}

bool have_strace() { return std::system("strace -V >/dev/null 2>&1") == 0; }

// Takes nanoseconds: 12,340 prints as "12.3 us", and from one millisecond up the decimal goes, so
// 2,345,678 prints as "2346 us".
std::string us(std::optional<double> ns) {
  if (!ns) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, *ns >= 1e6 ? "%.0f us" : "%.1f us", *ns / 1e3);
  return buf;
}

std::string one_decimal(std::optional<double> v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f", *v);
  return buf;
}

// The ratio of each round's pair.
std::vector<double> ratios(size_t i, const Goal& g) {
  const auto* a = results().samples(goal_key(i, "ours"));
  const auto* b = results().samples(goal_key(i, "against"));
  std::vector<double> r;
  if (a == nullptr || b == nullptr) return r;
  for (size_t i = 0; i < std::min(a->size(), b->size()); ++i)
    if ((*b)[i] > 0) r.push_back((*a)[i] / (*b)[i] * g.scale);
  return r;
}

std::string range_text(const std::vector<double>& r, const char* unit) {
  if (r.empty()) return "-";
  const auto [lo, hi] = std::minmax_element(r.begin(), r.end());
  char buf[80];
  const bool small = *median_of(r) < 0.1;
  std::snprintf(buf, sizeof buf, small ? "%.3f%s (%.3f-%.3f)" : "%.2f%s (%.2f-%.2f)", *median_of(r), unit,
                *lo, *hi);
  return buf;
}

std::string side_label(const std::string& s) {
  const Side side = parse_side(s);
  std::string label = side.name;
  if (side.tuned) label += ", tuned";
  if (side.env) label += ", MALLOC_* set";
  if (side.thp) label += ", huge pages";
  if (side.spin) label += ", adaptive wait";
  if (side.pinned) label += ", one CPU";
  if (side.nofollow) label += ", daemon --no-follow-cpu";
  if (side.chassis) label += ", its daemon's chassis that size";
  if (side.tunables) label += ", GLIBC_TUNABLES thresholds";
  if (!side.suite && !side.tuned && !side.env && !side.thp && !side.tunables) label += ", malloc as it comes";
  return label;
}

int g_rounds = 0;

}  // namespace

const char* child_output() { return std::getenv(kChildEnv); }

void set_goal_filter(const std::string& text) { goal_filter() = text; }

bool child_pinned() { return std::getenv(kPinEnv) != nullptr; }
bool child_tuned() { return std::getenv(kTunedEnv) != nullptr; }

// Takes the first CPU this process may use rather than CPU 0, which its mask may exclude: with
// CPUs 4 to 7 allowed, it picks 4. main calls it before the benchmarks are registered, so
// processes they start later inherit the mask.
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

// Writes one line per value in the form run_child parses. Names are read back as single words, so
// they must hold no spaces; the skip reason may, and therefore comes last on its line.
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
  // The sides run in this process, under their pair name, one repetition
  // per run.
  std::vector<std::string> sides;
  for (const Goal& g : list)
    for (const std::string& s : {g.ours, g.against})
      if (parse_side(s).suite && std::find(sides.begin(), sides.end(), s) == sides.end()) sides.push_back(s);
  for (const std::string& s : sides) {
    const auto* fn = registered(parse_side(s).name);
    if (fn == nullptr) continue;
    const auto body = *fn;
    benchmark::RegisterBenchmark(pair_name(s).c_str(), [body](benchmark::State& st) { body(st); })
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(1);
  }
  // Every round starts every side afresh; a side that two goals share runs
  // once per round for each, beside its own partner.
  for (int round = 0; round < rounds; ++round) {
    for (size_t i = 0; i < list.size(); ++i) {
      run_side(goal_key(i, "ours"), list[i].ours, min_time, reporter);
      run_side(goal_key(i, "against"), list[i].against, min_time, reporter);
    }
    for (const char* row : kServiceRows)
      run_child(pair_name(std::string("tuned:") + row), parse_side(std::string("tuned:") + row), min_time);
  }
  if (!have_strace()) {
    g_syscall_note = "system calls not counted: strace is not installed";
    return;
  }
  // Short runs when few rounds were asked for (the CI's smoke pass).
  const long few = rounds >= 3 ? 200 : 20, many = rounds >= 3 ? 1200 : 120;
  for (const Goal& g : list)
    if (g.count_syscalls && !syscalls_per_call().count(g.ours)) count_syscalls(g.ours, few, many);
}

// Whether the docs' goal of 4 system calls a get applies to a side: not to
// a caller with glibc's malloc as it comes, whose figures are reported only.
bool syscall_goal_of(const std::string& side) {
  const Side s = parse_side(side);
  return s.suite || s.tuned || s.env || s.thp || s.tunables;
}

std::vector<GoalResult> goal_results() {
  std::vector<GoalResult> out;
  const auto list = goals();
  for (size_t i = 0; i < list.size(); ++i) {
    const Goal& g = list[i];
    GoalResult r;
    r.what = g.what;
    r.ours = side_label(g.ours);
    r.against = side_label(g.against);
    r.at_most = g.at_most;
    r.faults_below_5 = g.faults_below_5;
    r.ratios = ratios(i, g);
    const std::string ours_key = goal_key(i, "ours");
    if (const auto* v = results().samples(ours_key)) r.ours_ns = *v;
    if (const auto* v = results().samples(goal_key(i, "against"))) r.against_ns = *v;
    r.faults = results().counter_median(ours_key, "faults");
    r.client_cpu_us = results().counter_median(ours_key, "client_cpu_us");
    r.daemon_cpu_us = results().counter_median(ours_key, "daemon_cpu_us");
    if (auto it = syscalls_per_call().find(g.ours); it != syscalls_per_call().end()) {
      r.syscalls = it->second;
      r.syscall_goal = syscall_goal_of(g.ours);
    }
    if (auto it = brk_per_call().find(g.ours); it != brk_per_call().end()) r.brk = it->second;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::pair<double, std::vector<double>>> service_record_ns() {
  std::vector<std::pair<double, std::vector<double>>> out;
  for (size_t i = 0; i < std::size(kServiceRows); ++i) {
    const auto* v = results().samples(pair_name(std::string("tuned:") + kServiceRows[i]));
    if (v == nullptr || v->empty()) continue;
    std::vector<double> per;
    for (double t : *v) per.push_back(t / kServiceRecords[i]);
    out.emplace_back(kServiceRecords[i], per);
  }
  return out;
}

void print_goals(std::FILE* out) {
  if (g_rounds <= 0) return;
  std::fprintf(
      out,
      "\nGoals (%ld cores online, load average %s): every side marked as a process started afresh %d "
      "times, once a round, its partner run in the same round; median (range) over the rounds\n\n",
      sysconf(_SC_NPROCESSORS_ONLN), load_average().c_str(), g_rounds);
  std::fprintf(
      out,
      "| Goal | Ours | Ours (median) | Against | Against (median) | Ours/against | Faults per call, ours "
      "| CPU per call, client / daemon | System calls per call | brk per call | Verdict |\n");
  std::fprintf(out, "|---|---|---:|---|---:|---:|---:|---:|---:|---:|---|\n");
  const auto list = goals();
  for (size_t i = 0; i < list.size(); ++i) {
    const Goal& g = list[i];
    const auto r = ratios(i, g);
    const std::string ours_key = goal_key(i, "ours");
    const auto ours = results().median_ns(ours_key);
    const auto against = results().median_ns(goal_key(i, "against"));
    const auto faults = results().counter_median(ours_key, "faults");
    const auto ccpu = results().counter_median(ours_key, "client_cpu_us");
    const auto dcpu = results().counter_median(ours_key, "daemon_cpu_us");
    std::optional<double> sc;
    if (auto it = syscalls_per_call().find(g.ours); it != syscalls_per_call().end()) sc = it->second;
    char goal[96];
    std::snprintf(goal, sizeof goal, "at most %gx", g.at_most);
    std::string verdict = goal;
    if (g.faults_below_5) verdict += ", faults below 5";
    if (g.at_most <= 0) {
      verdict = "reported";
    } else if (r.empty()) {
      verdict += ": not measured";
    } else {
      bool met = *median_of(r) <= g.at_most;
      if (g.faults_below_5) met = met && faults && *faults < 5;
      verdict += met ? ": met" : ": MISSED";
      if (met && *std::max_element(r.begin(), r.end()) > g.at_most) verdict += " (not in every round)";
    }
    if (sc && syscall_goal_of(g.ours))
      verdict += std::string(", system calls at most 4: ") + (*sc <= 4.05 ? "met" : "MISSED");
    std::optional<double> brk;
    if (auto it = brk_per_call().find(g.ours); it != brk_per_call().end()) brk = it->second;
    const std::string cpu = ccpu ? one_decimal(ccpu) + " / " + one_decimal(dcpu) + " us" : "-";
    std::fprintf(out, "| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", g.what.c_str(),
                 side_label(g.ours).c_str(), us(ours).c_str(), side_label(g.against).c_str(),
                 us(against).c_str(), range_text(r, "x").c_str(), one_decimal(faults).c_str(), cpu.c_str(),
                 one_decimal(sc).c_str(), one_decimal(brk).c_str(), verdict.c_str());
  }
  if (!g_syscall_note.empty()) std::fprintf(out, "\nNote: %s\n", g_syscall_note.c_str());
  // The simulated service alone: what it spends per record, each process.
  std::fprintf(out, "\nSimulated service, per record written, in %d fresh processes (tuned): ", g_rounds);
  bool all_met = true, any = false;
  for (size_t i = 0; i < std::size(kServiceRows); ++i) {
    const auto* v = results().samples(pair_name(std::string("tuned:") + kServiceRows[i]));
    if (v == nullptr || v->empty()) continue;
    std::vector<double> per;
    for (double t : *v) per.push_back(t / kServiceRecords[i]);
    any = true;
    all_met = all_met && *std::max_element(per.begin(), per.end()) <= 50;
    std::fprintf(out, "%s%.0f records %s", i == 0 ? "" : "; ", kServiceRecords[i],
                 range_text(per, " ns").c_str());
  }
  std::fprintf(out, "; at most 50 ns in every process: %s\n",
               any ? (all_met ? "met" : "MISSED") : "not measured");
}

std::string load_average() {
  std::ifstream in("/proc/loadavg");
  std::string one, five, fifteen;
  in >> one >> five >> fifteen;
  return one.empty() ? "unknown" : one + " " + five + " " + fifteen;
}

}  // namespace tallix::bench
