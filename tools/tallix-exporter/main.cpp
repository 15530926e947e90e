// tallix-exporter: serves the switch's interface and VLAN counters for
// Prometheus. It talks to the statistics daemon (--connect, the default) or,
// as a demo, runs a simulated switch of its own (--embedded), and answers
// GET /metrics with a scrape through the client library that concurrent
// scrapers share.
#include <malloc.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "collector.h"
#include "http_server.h"
#include "options.h"
#include "scrape_endpoint.h"
#include "shared_scrape.h"
#include "switch_link.h"

using namespace tallix::exporter;

namespace {

constexpr uint32_t kTransportHandle = 1;

std::string url_host(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

}  // namespace

int main(int argc, char** argv) {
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
  // Every thread that allocates would otherwise get an arena of its own,
  // which glibc keeps at its peak: with a large chassis that is hundreds of
  // megabytes per worker. Two arenas keep a scrape's memory a few times its
  // body whatever the number of workers.
  (void)mallopt(M_ARENA_MAX, 2);

  std::unique_ptr<SwitchLink> link = open_switch(*opts, &error);
  if (!link) {
    log_to_stderr(error);
    return 1;
  }

  VlanSource vlans = opts->vlans ? VlanSource::fixed(*opts->vlans) : VlanSource::walking(opts->vlan_refresh);
  Collector collector(kTransportHandle, std::move(vlans),
                      [&link](uint32_t handle, std::string* why) { return link->prepare(handle, why); });
  SharedScrape scrapes(collector, log_to_stderr);
  // A daemon that is not there at start is said once; scrapes then fail
  // (tallix_scrape_success 0) until it answers, and the next line is logged
  // when they succeed again.
  std::string not_ready;
  if (!link->prepare(kTransportHandle, &not_ready)) {
    log_to_stderr(not_ready + "; scrapes fail until it answers");
    scrapes.note_failure(not_ready);
  }
  ServerLimits limits;
  limits.max_connections = opts->max_connections;
  MetricsServer server([&scrapes](Format f) { return scrapes.body(f); }, limits);
  errno = 0;  // the reason a bind fails is left in errno
  if (!server.start(opts->host, opts->port)) {
    int err = errno;
    log_to_stderr("cannot listen on " + url_host(opts->host) + ":" + std::to_string(opts->port) + ": " +
                  (err != 0 ? std::strerror(err) : "the address cannot be used"));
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
