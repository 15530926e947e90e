/*
 * Writes the figures gathered by the table of operations, the goals and the service-record runs as
 * one JSON object, with printf formats for the structure and small helpers for the values. Strings
 * pass through quoted(), optional or possibly non-finite figures through number(), and series
 * through numbers(), which calls number() for each element. The results are read when write_json()
 * is called, so it has to come after the runs, as in main().
 */
#include "json_out.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>
#include <vector>

#include "goals.h"
#include "table.h"

namespace tallix::bench {

namespace {

std::string quoted(const std::string& s) {
  std::string out = "\"";
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would otherwise compare as
  // negative and be escaped as a control character.
  for (const char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// JSON has no NaN or infinity, so these become null, as does a figure that was not measured. Six
// significant digits are kept: 1234567 is written as 1.23457e+06.
std::string number(std::optional<double> v) {
  if (!v || !std::isfinite(*v)) return "null";
  char buf[40];
  std::snprintf(buf, sizeof buf, "%.6g", *v);
  return buf;
}

std::string numbers(const std::vector<double>& v) {
  std::string out = "[";
  for (size_t i = 0; i < v.size(); ++i) out += (i == 0 ? "" : ", ") + number(v[i]);
  return out + "]";
}

std::string utc_now() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

// An existing file at the path is emptied on opening.
bool write_json(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "{\n  \"finished\": %s,\n  \"cores\": %ld,\n  \"cpu\": %s,\n  \"load_average\": %s,\n",
               quoted(utc_now()).c_str(), sysconf(_SC_NPROCESSORS_ONLN), quoted(cpu_model()).c_str(),
               quoted(load_average()).c_str());
  std::fprintf(f, "  \"operations\": [");
  const auto ops = operation_results();
  for (size_t i = 0; i < ops.size(); ++i) {
    const auto& o = ops[i];
    // The comma goes before every entry but the first, since JSON allows none after the last; an
    // empty list still closes correctly.
    std::fprintf(f,
                 "%s\n    {\"what\": %s, \"against\": %s, \"peer\": %s, \"ours_ns\": %s, \"against_ns\": %s, "
                 "\"at_most\": %s}",
                 i == 0 ? "" : ",", quoted(o.what).c_str(), quoted(o.against).c_str(),
                 o.peer ? "true" : "false", number(o.ours_ns).c_str(), number(o.against_ns).c_str(),
                 number(o.at_most).c_str());
  }
  std::fprintf(f, "\n  ],\n  \"goals\": [");
  const auto goals = goal_results();
  for (size_t i = 0; i < goals.size(); ++i) {
    const auto& g = goals[i];
    std::fprintf(
        f,
        "%s\n    {\"what\": %s, \"ours\": %s, \"against\": %s, \"at_most\": %s, \"faults_below_5\": %s, "
        "\"syscall_goal\": %s, \"ratios\": %s, \"ours_ns\": %s, \"against_ns\": %s, \"faults\": %s, "
        "\"client_cpu_us\": %s, \"daemon_cpu_us\": %s, \"syscalls\": %s, \"brk\": %s}",
        i == 0 ? "" : ",", quoted(g.what).c_str(), quoted(g.ours).c_str(), quoted(g.against).c_str(),
        number(g.at_most).c_str(), g.faults_below_5 ? "true" : "false", g.syscall_goal ? "true" : "false",
        numbers(g.ratios).c_str(), numbers(g.ours_ns).c_str(), numbers(g.against_ns).c_str(),
        number(g.faults).c_str(), number(g.client_cpu_us).c_str(), number(g.daemon_cpu_us).c_str(),
        number(g.syscalls).c_str(), number(g.brk).c_str());
  }
  std::fprintf(f, "\n  ],\n  \"service_records\": [");
  const auto records = service_record_ns();
  for (size_t i = 0; i < records.size(); ++i)
    std::fprintf(f, "%s\n    {\"records\": %s, \"ns\": %s}", i == 0 ? "" : ",",
                 number(records[i].first).c_str(), numbers(records[i].second).c_str());
  std::fprintf(f, "\n  ]\n}\n");
  return std::fclose(f) == 0;
}

}  // namespace tallix::bench
