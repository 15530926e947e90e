// The simulated service alone: one interface get answered by
// Service::handle, with no transport around it. Its time over the number of
// records is what the service spends per record (its counters and averages
// at the clock, and writing it), which the socket rows pay on the daemon's
// side.
#include <memory>
#include <string>
#include <vector>

#include "suite.h"

#ifdef TALLIX_BENCH_HAVE_SIM
#include <unistd.h>

#include <cstdlib>

#include "tallix/constants.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/service.h"
#include "wire/messages.h"
#endif

namespace tallix::bench {

#ifdef TALLIX_BENCH_HAVE_SIM
namespace {

namespace w = tallix::wire;

// The service holds the benchmark chassis (16,000 interfaces); the clock runs (as the daemon's
// does), so that every get reads each record's traffic at a new time.
sim::Service* service() {
  static std::unique_ptr<sim::Service> s = [] {
    char path[] = "/tmp/tallix-bench-chassis-XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return std::unique_ptr<sim::Service>();
    const std::string text = chassis_file_text();
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    sim::SimConfig config;
    config.chassis_file = path;
    std::string error;
    auto made = written ? sim::Service::create(config, &error) : std::unique_ptr<sim::Service>();
    unlink(path);
    return made;
  }();
  return s.get();
}

void bench_service_get(benchmark::State& state, size_t n) {
  sim::Service* s = service();
  if (s == nullptr) {
    state.SkipWithError("the simulated service could not start");
    return;
  }
  std::vector<uint8_t> request(counter_request_len(n), 0);
  w::put_stats_request_header(request.data(), TALLIX_REQ_GET, 0, static_cast<uint32_t>(n));
  for (size_t k = 0; k < n; ++k)
    w::put_key(request.data() + w::req::entry_off(k), TALLIX_KEY_INTF,
               port_if_index(static_cast<uint32_t>(k + 1)));
  const platform::ServiceRequest req{0,
                                     {w::kServiceNode, w::kServiceId},
                                     TALLIX_OPC_GET_INTF_COUNTERS,
                                     request.data(),
                                     static_cast<uint32_t>(request.size())};
  {
    platform::ReplyBuffer warm;  // the first answer builds what later ones reuse
    (void)s->handle(req, &warm);
  }
  for (auto _ : state) {
    platform::ReplyBuffer reply;
    if (!s->handle(req, &reply) || reply.size() != counter_reply_len(n)) {
      state.SkipWithError("the service did not answer in full");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["ns_per_record"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The service's side of a clear or a set rate of ports 1..n: what those
// rows pay in the daemon beyond their floor (the round trip and the
// client's interface-index calls), per port.
void bench_service_ports(benchmark::State& state, size_t n, bool set_rate) {
  sim::Service* s = service();
  if (s == nullptr) {
    state.SkipWithError("the simulated service could not start");
    return;
  }
  std::vector<uint8_t> request(set_rate ? set_rate_request_len(n) : counter_request_len(n), 0);
  if (set_rate)
    w::put_set_rate_header(request.data(), 300, static_cast<uint32_t>(n));
  else
    w::put_stats_request_header(request.data(), TALLIX_REQ_CLEAR, 0, static_cast<uint32_t>(n));
  for (size_t k = 0; k < n; ++k)
    w::put_key(request.data() + (set_rate ? w::rate_req::entry_off(k) : w::req::entry_off(k)),
               TALLIX_KEY_INTF, port_if_index(static_cast<uint32_t>(k + 1)));
  const platform::ServiceRequest req{0,
                                     {w::kServiceNode, w::kServiceId},
                                     set_rate ? TALLIX_OPC_SET_PORT_RATE : TALLIX_OPC_CLEAR_INTF_COUNTERS,
                                     request.data(),
                                     static_cast<uint32_t>(request.size())};
  const size_t expected = set_rate ? kSetRateReplyBytes : kClearReplyBytes;
  for (auto _ : state) {
    platform::ReplyBuffer reply;
    if (!s->handle(req, &reply) || reply.size() != expected) {
      state.SkipWithError("the service did not answer in full");
      break;
    }
    benchmark::DoNotOptimize(reply.data());
  }
  state.counters["ns_per_port"] = benchmark::Counter(
      static_cast<double>(n), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void register_service_records() {
  for (size_t n : {size_t{1000}, size_t{10000}})
    add("service/intf_get/" + std::to_string(n), [n](benchmark::State& s) { bench_service_get(s, n); });
  add("service/clear/200", [](benchmark::State& s) { bench_service_ports(s, 200, false); });
  add("service/set_rate/200", [](benchmark::State& s) { bench_service_ports(s, 200, true); });
}
#else
void register_service_records() {}
#endif

}  // namespace tallix::bench
