// The library's interface operations over the in-process transport, against
// the fast service: what the library itself costs, with the service's own
// work as small as it can be.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fast_service.h"
#include "range_list.h"
#include "suite.h"
#include "tallix/client.h"
#include "wire/messages.h"

namespace tallix::bench {

namespace {

namespace w = tallix::wire;

// The meter is constructed once the service and the ranges are ready, so that setup stays out of
// its figures. Freeing the list is inside the loop and counts towards the time of a call.
void bench_get(benchmark::State& state, size_t n) {
  use_fast_service();
  RangeList ranges(n);
  const UsageMeter meter;
  for (auto _ : state) {
    CounterList* list = nullptr;
    if (tallix_get_intf_counters(0, ranges.get(), &list, 0) != 0) {
      state.SkipWithError("tallix_get_intf_counters failed");
      break;
    }
    benchmark::DoNotOptimize(list);
    tallix_lib_free(list);
  }
  meter.report(state);
}

// The exchange through the receivers alone: a request made once, then send,
// receive and copy, parse into a CounterList, free.
void bench_receivers(benchmark::State& state, size_t n) {
  use_fast_service();
  // Built outside the loop, so the row's time has no request building in it. Entry k names port k
  // + 1: for n = 3 the keys are ports 1, 2 and 3.
  std::vector<uint8_t> request(counter_request_len(n), 0);
  w::put_stats_request_header(request.data(), TALLIX_REQ_GET, 0, static_cast<uint32_t>(n));
  for (size_t k = 0; k < n; ++k)
    w::put_key(request.data() + w::req::entry_off(k), TALLIX_KEY_INTF,
               port_if_index(static_cast<uint32_t>(k + 1)));
  const XportAddress service{w::kServiceNode, w::kServiceId};
  for (auto _ : state) {
    XportMessage sent;
    // xport_send() takes a non-const address, so each round passes a fresh copy and the constant
    // stays as it was.
    XportAddress to = service;
    if (xport_send(0, &to, TALLIX_OPC_GET_INTF_COUNTERS, request.data(),
                   static_cast<uint32_t>(request.size()), &sent, 0, 0) != 0) {
      state.SkipWithError("send failed");
      break;
    }
    void* reply = nullptr;
    CounterList* list = nullptr;
    // The message filled in by the send is what the receive call is given, so the two must stay
    // paired. Parsing runs only after a successful receive, because it reads the reply.
    if (tallix_get_intf_counters_rsp(0, &reply, &sent) != 0 ||
        tallix_get_intf_counters_parse(static_cast<const uint8_t*>(reply), &list) != 0) {
      state.SkipWithError("receive or parse failed");
      break;
    }
    benchmark::DoNotOptimize(list);
    // The reply and the list parsed from it are released separately, both within the timed loop.
    tallix_lib_free(reply);
    tallix_lib_free(list);
  }
}

// The call hands back only a status, so there is nothing to free, and the loop times the call
// alone.
void bench_clear(benchmark::State& state, size_t n) {
  use_fast_service();
  RangeList ranges(n);
  for (auto _ : state) {
    if (tallix_clear_intf_counters(0, ranges.get()) != 0) {
      state.SkipWithError("tallix_clear_intf_counters failed");
      break;
    }
  }
}

void bench_set_rate(benchmark::State& state, size_t n) {
  use_fast_service();
  RangeList ranges(n);
  for (auto _ : state) {
    if (tallix_set_port_rate(0, ranges.get(), 300) != 0) {
      state.SkipWithError("tallix_set_port_rate failed");
      break;
    }
  }
}

}  // namespace

// Only registers the rows; they run later, which is why the lambdas capture n by value. Clear and
// set_rate use 200 interfaces, as their socket rows do, so the two transports can be compared at
// the same size.
void register_ops_inproc() {
  for (size_t n : kIntfCounts) {
    add("ours/intf_get/inproc/" + std::to_string(n), [n](benchmark::State& s) { bench_get(s, n); });
    add("ours/receivers/inproc/" + std::to_string(n), [n](benchmark::State& s) { bench_receivers(s, n); });
  }
  add("ours/clear/inproc/200", [](benchmark::State& s) { bench_clear(s, 200); });
  add("ours/set_rate/inproc/200", [](benchmark::State& s) { bench_set_rate(s, 200); });
}

}  // namespace tallix::bench
