/*
 * Holds the state the benchmark files share: a registry of functions by name, a stack of teardown
 * hooks, and the layout of the benchmark chassis. Benchmarks enter through add(), which stores the
 * function and also registers it with the library. Whatever they start is handed to at_end() and
 * undone by run_end_hooks(). The port numbering of port_if_index() underlies both the chassis file
 * and the in-process port table, so the two must keep the same slot arithmetic.
 */
#include "suite.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::bench {

namespace {
// A function-local static is built on first use, so a hook can be added whatever order the files'
// own statics are set up in.
std::vector<std::function<void()>>& end_hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}

std::map<std::string, std::function<void(benchmark::State&)>>& registry() {
  static std::map<std::string, std::function<void(benchmark::State&)>> r;
  return r;
}

}  // namespace

// The pointer stays good while other names are added, because a std::map does not move its
// entries; adding the same name again replaces the function behind it.
const std::function<void(benchmark::State&)>* registered(const std::string& name) {
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : &it->second;
}

namespace {

void usage(long* faults, long* switches) {
  struct rusage ru {};
  getrusage(RUSAGE_SELF, &ru);
  *faults = ru.ru_minflt + ru.ru_majflt;
  *switches = ru.ru_nvcsw + ru.ru_nivcsw;
}

}  // namespace

UsageMeter::UsageMeter() { usage(&faults_, &switches_); }

void UsageMeter::report(benchmark::State& state) const {
  long faults = 0, switches = 0;
  usage(&faults, &switches);
  // kAvgIterations divides the difference by the loop's iterations: 500 faults over 1,000
  // iterations are reported as 0.5.
  state.counters["faults"] =
      benchmark::Counter(static_cast<double>(faults - faults_), benchmark::Counter::kAvgIterations);
  state.counters["switches"] =
      benchmark::Counter(static_cast<double>(switches - switches_), benchmark::Counter::kAvgIterations);
}

benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  registry()[name] = fn;
  auto* b = benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); })
                ->UseRealTime()
                ->Unit(benchmark::kMicrosecond);
  // A child counting system calls runs a fixed number of calls.
  if (const char* n = std::getenv("TALLIX_BENCH_ITERATIONS")) b->Iterations(std::atoll(n));
  return b;
}

void at_end(std::function<void()> fn) { end_hooks().push_back(std::move(fn)); }

void run_end_hooks() {
  auto& hooks = end_hooks();
  while (!hooks.empty()) {
    // The hook is taken off the list before it runs, so it may call at_end() itself; the loop then
    // runs the new hook next. A second call of this function finds an empty list.
    auto fn = std::move(hooks.back());
    hooks.pop_back();
    fn();
  }
}

// Ports count from 1; 0 would wrap around. Port 4096 is slot 1, place 4096; port 4097 is slot 2,
// place 1; port 16000 is slot 4, place 3712.
uint32_t port_if_index(uint32_t port) {
  const uint32_t slot = (port - 1) / kPortsPerSlot + 1;
  const uint32_t at = (port - 1) % kPortsPerSlot + 1;
  return platform::make_if_index(platform::kIfTypeEthernet, static_cast<uint8_t>(slot),
                                 static_cast<uint16_t>(at));
}

uint32_t chassis_ports() {
  const char* v = std::getenv(kChassisPortsEnv);
  const long n = v != nullptr ? std::atol(v) : 0;
  // An unset variable, text that is no number (atol gives 0) and a value out of range all mean the
  // full chassis.
  return n >= 1 && n <= static_cast<long>(kChassisPorts) ? static_cast<uint32_t>(n) : kChassisPorts;
}

std::string chassis_file_text() {
  const uint32_t ports = chassis_ports();
  std::string text = "# The benchmark chassis: " + std::to_string(ports) + " Ethernet ports\n";
  for (uint32_t first = 1; first <= ports; first += kPortsPerSlot) {
    const uint32_t slot = (first - 1) / kPortsPerSlot + 1;
    // The last slot may be partly filled: with 16,000 ports the fourth starts at 12289 and gets
    // min(4096, 3712) = 3712.
    const uint32_t count = std::min(kPortsPerSlot, ports - first + 1);
    text += "ethernet " + std::to_string(slot) + " 1-" + std::to_string(count) + " 100G\n";
  }
  text += "vlan 1-" + std::to_string(kVlanCount) + "\n";
  return text;
}

// Fills the table once per process, and with the full kChassisPorts whatever the environment
// variable says. Port 4097 is named Ethernet2/1, matching its index.
void install_chassis() {
  static bool done = false;
  if (done) return;
  std::vector<platform::PortInfo> ports;
  ports.reserve(kChassisPorts);
  for (uint32_t p = 1; p <= kChassisPorts; ++p)
    ports.push_back({port_if_index(p), platform::kIfTypeEthernet,
                     "Ethernet" + std::to_string((p - 1) / kPortsPerSlot + 1) + "/" +
                         std::to_string((p - 1) % kPortsPerSlot + 1),
                     100'000'000'000ull});
  platform::ifidx_set_ports(std::move(ports));
  done = true;
}

std::string rtt_name(size_t request, size_t reply) {
  return "floor/seqpacket_rtt/" + std::to_string(request) + "/" + std::to_string(reply);
}

std::string copies_name(size_t request, size_t reply, size_t list) {
  return "floor/copies/" + std::to_string(request) + "/" + std::to_string(reply) + "/" + std::to_string(list);
}

}  // namespace tallix::bench
