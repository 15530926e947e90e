/*
 * Turns facts about the running exporter into metric families and appends them to a list the
 * caller owns, leaving what is already there in place. Process figures are read afresh from /proc,
 * sysconf and getrlimit on each call, while build facts are fixed at compile time and the scrape
 * counts come from the caller's tally. Nothing is cached or shared between calls, and the append
 * functions can run in any order. They dereference the list without a check, so it must not be
 * null.
 */
#include "self_metrics.h"

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "tallix_frontend/command_line.h"

#ifndef TALLIX_REVISION
#define TALLIX_REVISION "unknown"
#endif

namespace tallix::exporter {

namespace {

// Clang is tested first because it defines __GNUC__ too; with the order swapped, a clang build
// would be reported as gcc.
std::string compiler() {
#if defined(__clang__)
  return "clang " + std::to_string(__clang_major__) + "." + std::to_string(__clang_minor__) + "." +
         std::to_string(__clang_patchlevel__);
#elif defined(__GNUC__)
  return "gcc " + std::to_string(__GNUC__) + "." + std::to_string(__GNUC_MINOR__) + "." +
         std::to_string(__GNUC_PATCHLEVEL__);
#else
  return "unknown";
#endif
}

// Builds a family holding a single sample without labels. The value arrives as finished text, so
// each caller picks the number format.
Family one(const char* name, MetricType type, const char* unit, const char* help, const std::string& value) {
  Family f;
  f.name = name;
  f.type = type;
  f.unit = unit;
  f.help = help;
  f.add(LabelBlock{}, value);
  return f;
}

// The fields of /proc/self/stat after the command's name, the state first
// (field 3 of proc(5)); empty when it cannot be read.
std::vector<std::string> stat_fields() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Searching from the end finds the parenthesis that closes the name: in "42 (a) b) S 1" the
  // fields start at S, where a forward search would start them at "b)".
  const size_t close = text.rfind(')');  // the name may hold spaces and parentheses
  std::vector<std::string> fields;
  if (close == std::string::npos) return fields;
  std::istringstream words(text.substr(close + 1));
  for (std::string w; words >> w;) fields.push_back(w);
  return fields;
}

// The boot time, Unix seconds (/proc/stat's btime); 0 when unknown.
uint64_t boot_time() {
  std::ifstream in("/proc/stat");
  for (std::string line; std::getline(in, line);)
    if (line.rfind("btime ", 0) == 0) return std::strtoull(line.c_str() + 6, nullptr, 10);
  return 0;
}

size_t open_fds() {
  DIR* d = opendir("/proc/self/fd");
  if (d == nullptr) return 0;
  size_t n = 0;
  while (const dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  // With descriptors 0, 1 and 2 open, the listing also shows the one opendir holds, so n is 4 and
  // the result 3.
  return n - 1;  // the directory's own descriptor
}

}  // namespace

void append_build_info(std::vector<Family>* out) {
  Family f;
  f.name = "tallix_exporter_build_info";
  f.type = MetricType::kGauge;
  f.help = "1, with the exporter's version, the source revision it was built from and the compiler.";
  f.add(LabelBlock{{"version", frontend::version()}, {"revision", TALLIX_REVISION}, {"compiler", compiler()}},
        "1");
  out->push_back(std::move(f));
}

void append_process_families(std::vector<Family>* out) {
  const std::vector<std::string> f = stat_fields();
  const long ticks = sysconf(_SC_CLK_TCK);
  const long page = sysconf(_SC_PAGESIZE);
  // Fields 14 and 15 (utime, stime), 22 (starttime), 23 (vsize), 24 (rss):
  // indexes 11, 12, 19, 20, 21 counted from the state.
  if (f.size() > 21 && ticks > 0 && page > 0) {
    // Both times are in clock ticks: 250 user and 50 system ticks at 100 a second give 3 seconds.
    const double cpu = static_cast<double>(std::strtoull(f[11].c_str(), nullptr, 10) +
                                           std::strtoull(f[12].c_str(), nullptr, 10)) /
                       static_cast<double>(ticks);
    out->push_back(one("process_cpu_seconds", MetricType::kCounter, "seconds",
                       "User and system CPU time the process spent.", format_double(cpu)));
    // The kernel gives vsize in bytes, so its text passes through unchanged; rss below is in pages
    // and needs the multiplication, 2500 pages of 4096 bytes being 10240000.
    out->push_back(
        one("process_virtual_memory_bytes", MetricType::kGauge, "bytes", "Virtual memory size.", f[20]));
    out->push_back(one("process_resident_memory_bytes", MetricType::kGauge, "bytes", "Resident memory size.",
                       format_u64(std::strtoull(f[21].c_str(), nullptr, 10) * static_cast<uint64_t>(page))));
    if (const uint64_t boot = boot_time(); boot != 0) {
      // starttime counts ticks since boot: boot at 1700000000 and 12345 ticks at 100 a second give
      // 1700000123.45.
      const double start =
          static_cast<double>(boot) +
          static_cast<double>(std::strtoull(f[19].c_str(), nullptr, 10)) / static_cast<double>(ticks);
      out->push_back(one("process_start_time_seconds", MetricType::kGauge, "seconds",
                         "When the process started, Unix seconds.", format_double(start)));
    }
  }
  out->push_back(
      one("process_open_fds", MetricType::kGauge, "", "Open file descriptors.", format_u64(open_fds())));
  // The soft limit is the one reported; when it is unlimited there is no number to give and the
  // family is left out.
  rlimit nofile{};
  if (getrlimit(RLIMIT_NOFILE, &nofile) == 0 && nofile.rlim_cur != RLIM_INFINITY)
    out->push_back(one("process_max_fds", MetricType::kGauge, "", "The most file descriptors it may open.",
                       format_u64(nofile.rlim_cur)));
}

// Reads the tally's three fields without taking a lock. The duration is a running sum, so 30
// seconds gained over 60 scrapes means 0.5 seconds each.
void append_scrape_tally(const ScrapeTally& tally, std::vector<Family>* out) {
  out->push_back(one("tallix_exporter_scrapes", MetricType::kCounter, "",
                     "Scrapes of the switch this exporter made (concurrent requests share one).",
                     format_u64(tally.scrapes)));
  out->push_back(one("tallix_exporter_scrape_errors", MetricType::kCounter, "",
                     "Scrapes of the switch that failed (tallix_scrape_success 0).",
                     format_u64(tally.errors)));
  out->push_back(one("tallix_exporter_scrape_duration_seconds", MetricType::kCounter, "seconds",
                     "The time the scrapes took, in all: its rate over the scrapes' is the mean duration.",
                     format_double(tally.seconds)));
}

}  // namespace tallix::exporter
