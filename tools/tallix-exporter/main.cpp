// tallix-exporter: serves the switch's interface and VLAN counters for
// Prometheus. It runs a simulated switch of its own (--embedded) or talks to
// the statistics daemon (--connect), and answers GET /metrics with one
// scrape through the client library.
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "collector.h"
#include "http_server.h"
#include "options.h"
#include "scrape_endpoint.h"
#include "switch_link.h"
#include "tallix_tools/malloc_tuning.h"

using namespace tallix::exporter;

namespace {

constexpr uint32_t kTransportHandle = 1;

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int main(int argc, char** argv) {
  // Every scrape makes calls of a reply's size per port range, from several
  // workers: keep that memory between scrapes, in few arenas.
  tallix::tools::tune_malloc();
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

  // Signals are taken by sigwait below; every thread started from here on
  // inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::unique_ptr<SwitchLink> link = open_switch(*opts, &error);
  if (!link) {
    log_to_stderr(error);
    return 1;
  }

  VlanSource vlans = opts->vlans ? VlanSource::fixed(*opts->vlans) : VlanSource::walking(opts->vlan_refresh);
  Collector collector(kTransportHandle, std::move(vlans),
                      [&link](uint32_t handle, std::string* why) { return link->prepare(handle, why); });
  ServerLimits limits;
  limits.max_connections = opts->max_connections;
  MetricsServer server([&collector](Format f) { return scrape_exposition(collector, f, log_to_stderr); }, limits);
  if (!server.start(opts->host, opts->port)) {
    log_to_stderr("cannot listen on " + url_host(opts->host) + ":" + std::to_string(opts->port));
    return 1;
  }
  log_to_stderr(link->description() + "; listening on http://" + url_host(opts->host) + ":" +
                std::to_string(server.port()) + "/metrics");

  int sig = 0;
  sigwait(&stop_signals, &sig);
  log_to_stderr(std::string("stopping on ") + (sig == SIGINT ? "SIGINT" : "SIGTERM"));
  server.stop();
  return 0;
}
