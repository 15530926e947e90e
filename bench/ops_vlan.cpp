// show vlan counters over 4,094 VLANs: in bulk mode (a VLAN list of 1-4094,
// 21 requests of up to 200 VLANs) and in walk mode (no list: 4,094 get-next
// requests of one VLAN each), the reply text going into a sink that drops
// it.
#include <string_view>

#include "fast_service.h"
#include "suite.h"
#include "tallix/constants.h"
#include "tallix/handlers.h"
#include "tallix_platform/cli_command.h"
#include "transport_select.h"

namespace tallix::bench {

namespace {

constexpr uint32_t kVlanListAttr = 0x13030004u;

enum class Mode { kBulk, kWalk };

void run_show(benchmark::State& state, Mode mode) {
  for (auto _ : state) {
    platform::CliCommand cmd(0);
    cmd.set_sink([](std::string_view) {});
    if (mode == Mode::kBulk) cmd.vlan_ranges(kVlanListAttr, {{1, static_cast<uint32_t>(kVlanCount)}});
    const int rc = show_vlan_counters(cmd.ctx());
    // A walk ends on the service's "last record" status.
    if (rc != 0 && !(mode == Mode::kWalk && static_cast<uint32_t>(rc) == TALLIX_E_NO_MORE)) {
      state.SkipWithError("show_vlan_counters failed");
      break;
    }
    benchmark::DoNotOptimize(cmd.flush_count());
  }
}

void bench_show(benchmark::State& state, Mode mode, bool socket) {
  if (socket) {
    std::string why;
    if (!select_socket_transport(&why)) {
      state.SkipWithError(why.c_str());
      return;
    }
  } else {
    use_fast_service();
  }
  run_show(state, mode);
}

}  // namespace

void register_ops_vlan() {
  add("ours/vlan_bulk/inproc/4094", [](benchmark::State& s) { bench_show(s, Mode::kBulk, false); });
  add("ours/vlan_walk/inproc/4094", [](benchmark::State& s) { bench_show(s, Mode::kWalk, false); });
  add("ours/vlan_bulk/socket/4094", [](benchmark::State& s) { bench_show(s, Mode::kBulk, true); });
  add("ours/vlan_walk/socket/4094", [](benchmark::State& s) { bench_show(s, Mode::kWalk, true); });
}

}  // namespace tallix::bench
