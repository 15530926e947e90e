#include "suite.h"

#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::bench {

namespace {
std::vector<std::function<void()>>& end_hooks() {
  static std::vector<std::function<void()>> hooks;
  return hooks;
}
}  // namespace

benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> fn) {
  return benchmark::RegisterBenchmark(name.c_str(), [fn](benchmark::State& state) { fn(state); })
      ->UseRealTime()
      ->Unit(benchmark::kMicrosecond);
}

void at_end(std::function<void()> fn) { end_hooks().push_back(std::move(fn)); }

void run_end_hooks() {
  auto& hooks = end_hooks();
  while (!hooks.empty()) {
    auto fn = std::move(hooks.back());
    hooks.pop_back();
    fn();
  }
}

uint32_t port_if_index(uint32_t port) {
  return platform::make_if_index(platform::kIfTypeEthernet, 1, static_cast<uint16_t>(port));
}

void install_chassis() {
  static bool done = false;
  if (done) return;
  std::vector<platform::PortInfo> ports;
  ports.reserve(kChassisPorts);
  for (uint32_t p = 1; p <= kChassisPorts; ++p)
    ports.push_back({port_if_index(p), platform::kIfTypeEthernet, "Ethernet1/" + std::to_string(p), 100'000'000'000ull});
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
