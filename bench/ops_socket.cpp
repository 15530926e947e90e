// The library's interface operations over the socket transport to the
// statistics daemon: the whole exchange as another process of the switch
// sees it (request build, send, receive, copy, parse into a CounterList,
// free).
#include <time.h>

#include <cstdlib>

#include "range_list.h"
#include "suite.h"
#include "tallix/client.h"
#include "transport_select.h"

namespace tallix::bench {

namespace {

// CPU time per call on both sides: this process (the client) and the
// daemon's threads.
class CpuMeter {
 public:
  CpuMeter() : client_(client_ns()), daemon_(daemon_cpu_ns()) {}
  void report(benchmark::State& state) const {
    const double n = static_cast<double>(state.iterations());
    if (n == 0) return;
    state.counters["client_cpu_us"] = (client_ns() - client_) / n / 1e3;
    state.counters["daemon_cpu_us"] = (daemon_cpu_ns() - daemon_) / n / 1e3;
  }

 private:
  static double client_ns() {
    struct timespec ts {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
  }
  double client_;
  double daemon_;
};

bool ready(benchmark::State& state) {
  std::string why;
  if (!select_socket_transport(&why)) {
    state.SkipWithError(why.c_str());
    return false;
  }
  return true;
}

// Replies come through the connection's shared region unless `frames`,
// which makes the connections of this row offer none.
void bench_get(benchmark::State& state, size_t n, bool frames = false) {
  if (frames) setenv("TALLIX_XPORT_SHM", "off", 1);
  struct Restore {
    bool on;
    ~Restore() {
      if (on) unsetenv("TALLIX_XPORT_SHM");
    }
  } restore{frames};
  if (!ready(state)) return;
  RangeList ranges(n);
  // One call first: the first learns the daemon's ports, which a caller
  // pays once.
  CounterList* first = nullptr;
  if (tallix_get_intf_counters(0, ranges.get(), &first, 0) == 0) tallix_lib_free(first);
  const UsageMeter meter;
  const CpuMeter cpu;
  for (auto _ : state) {
    CounterList* list = nullptr;
    if (tallix_get_intf_counters(0, ranges.get(), &list, 0) != 0) {
      state.SkipWithError("tallix_get_intf_counters over the socket failed");
      break;
    }
    benchmark::DoNotOptimize(list);
    tallix_lib_free(list);
  }
  meter.report(state);
  cpu.report(state);
}

void bench_clear(benchmark::State& state, size_t n) {
  if (!ready(state)) return;
  RangeList ranges(n);
  (void)tallix_clear_intf_counters(0, ranges.get());  // learns the daemon's ports
  for (auto _ : state) {
    if (tallix_clear_intf_counters(0, ranges.get()) != 0) {
      state.SkipWithError("tallix_clear_intf_counters over the socket failed");
      break;
    }
  }
}

void bench_set_rate(benchmark::State& state, size_t n) {
  if (!ready(state)) return;
  RangeList ranges(n);
  (void)tallix_set_port_rate(0, ranges.get(), 300);  // learns the daemon's ports
  for (auto _ : state) {
    if (tallix_set_port_rate(0, ranges.get(), 300) != 0) {
      state.SkipWithError("tallix_set_port_rate over the socket failed");
      break;
    }
  }
}

}  // namespace

void register_ops_socket() {
  for (size_t n : kIntfCounts)
    add("ours/intf_get/socket/" + std::to_string(n), [n](benchmark::State& s) { bench_get(s, n); });
  // Sizes that only the goals run: the allocation contract at 500, the
  // cost per interface at 16,000.
  for (size_t n : {size_t{500}, size_t{16000}})
    add("goal/intf_get/socket/" + std::to_string(n), [n](benchmark::State& s) { bench_get(s, n); });
  add("ours/intf_get/socket_frames/1000", [](benchmark::State& s) { bench_get(s, 1000, true); });
  add("ours/clear/socket/200", [](benchmark::State& s) { bench_clear(s, 200); });
  add("ours/set_rate/socket/200", [](benchmark::State& s) { bench_set_rate(s, 200); });
}

}  // namespace tallix::bench
