// tallix-exporter: serves the switch's interface and VLAN counters for
// Prometheus. It runs a simulated switch of its own (--embedded) or talks to
// the statistics daemon (--connect), and answers GET /metrics with one
// scrape through the client library.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "collector.h"
#include "http_server.h"
#include "options.h"
#include "scrape_endpoint.h"
#include "tallix_frontend/log_line.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_frontend/stop_signals.h"
#include "tallix_frontend/switch_access.h"

using namespace tallix::exporter;
namespace fe = tallix::frontend;

namespace {

constexpr uint32_t kTransportHandle = 1;

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int main(int argc, char** argv) {
  // Every scrape makes calls of a reply's size per port range, from several
  // workers: keep that memory between scrapes, in few arenas.
  fe::tune_malloc();
  std::string error;
  std::optional<Options> opts = parse_options(argc, argv, &error);
  if (!opts) {
    std::fprintf(stderr, "tallix-exporter: %s\n%s", error.c_str(), usage_text());
    return 2;
  }
  if (opts->help) {
    std::fputs(usage_text(), stdout);
    return 0;
  }

  fe::set_log_program("tallix-exporter");
  // Every thread started from here on inherits the blocked stop signals.
  fe::StopSignals stop_signals;

  fe::SwitchOptions switch_options;
  switch_options.daemon = opts->mode == Options::Switch::kConnect;
  switch_options.run_dir = opts->run_dir.value_or("");
  switch_options.chassis_file = opts->chassis_file;
  // The daemon may start after the exporter: its chassis is fetched on the
  // first scrape that reaches it.
  switch_options.fetch_chassis_at_open = false;
  std::unique_ptr<fe::SwitchAccess> link = fe::open_switch(switch_options, kTransportHandle, &error);
  if (!link) {
    fe::log_line(error);
    return 1;
  }

  VlanSource vlans = opts->vlans ? VlanSource::fixed(*opts->vlans) : VlanSource::walking(opts->vlan_refresh);
  Collector collector(kTransportHandle, std::move(vlans),
                      [&link](uint32_t handle, std::string* why) { return link->ready(handle, why); });
  ServerLimits limits;
  limits.max_connections = opts->max_connections;
  MetricsServer server([&collector](Format f) { return scrape_exposition(collector, f, fe::log_line); }, limits);
  if (!server.start(opts->host, opts->port)) {
    fe::log_line("cannot listen on " + url_host(opts->host) + ":" + std::to_string(opts->port));
    return 1;
  }
  fe::log_line(link->description() + "; listening on http://" + url_host(opts->host) + ":" +
                std::to_string(server.port()) + "/metrics");

  const int sig = stop_signals.wait();
  fe::log_line(std::string("stopping on ") + fe::stop_signal_name(sig));
  server.stop();
  return 0;
}
