// tallix-exporter: serves the switch's interface and VLAN counters for
// Prometheus. It talks to the statistics daemon (--connect, the default) or,
// as a demo, runs a simulated switch of its own (--embedded), and answers
// GET /metrics with a scrape through the client library that concurrent
// scrapers share.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "collector.h"
#include "http_server.h"
#include "options.h"
#include "scrape_endpoint.h"
#include "shared_scrape.h"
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
  // workers: keep that memory between scrapes, in one arena, which gives a
  // scrape's families back to the system once its answers are sent (a
  // second arena kept them: the next scrape's peak came on top).
  fe::MallocTuning tuning;
  tuning.arena_max = 1;
  fe::tune_malloc(tuning);
  Options options;
  const Options* opts = &options;
  if (auto status = option_table(&options).read(argc, argv, usage_text)) return *status;
  std::string error;

  fe::set_log_program("tallix-exporter");
  // Every thread started from here on inherits the blocked stop signals.
  fe::StopSignals stop_signals;

  fe::SwitchOptions switch_options = opts->source.options;
  // The daemon may start after the exporter: its chassis is fetched on the
  // first scrape that reaches it.
  switch_options.fetch_chassis_at_open = false;
  switch_options.run_dir_may_come_later = true;
  std::unique_ptr<fe::SwitchAccess> link = fe::open_switch(switch_options, kTransportHandle, &error);
  if (!link) {
    fe::log_line(error);
    return 1;
  }

  VlanSource vlans = opts->vlans ? VlanSource::fixed(*opts->vlans) : VlanSource::walking(opts->vlan_refresh);
  Collector collector(kTransportHandle, std::move(vlans), link.get());
  collector.set_port_filter(opts->port_filter);
  collector.set_created_samples(opts->created_samples);
  SharedScrape scrapes(collector, fe::log_line);
  // A daemon that is not there at start is said once; scrapes then fail
  // (tallix_scrape_success 0) until it answers, and the next line is logged
  // when they succeed again.
  std::string not_ready;
  if (!link->ready(kTransportHandle, &not_ready)) {
    fe::log_line(not_ready + "; scrapes fail until it answers");
    scrapes.note_failure(not_ready);
  }
  ServerLimits limits;
  limits.max_connections = opts->max_connections;
  limits.log = [](const std::string& line) { fe::log_line(line); };
  limits.metrics_path = opts->telemetry_path;
  // One server for each address, each with its own limits.
  const std::string scheme = opts->web && opts->web->tls() ? "https://" : "http://";
  std::vector<std::unique_ptr<MetricsServer>> servers;
  std::string urls;
  for (const Options::Address& a : listen_addresses(*opts)) {
    auto server = std::make_unique<MetricsServer>(
        [&scrapes](Format f, uint32_t collectors) { return scrapes.body(f, collectors); }, limits,
        opts->collectors, opts->web ? &*opts->web : nullptr);
    errno = 0;  // the reason a bind fails is left in errno
    if (!server->start(a.host, a.port)) {
      int err = errno;
      fe::log_line("cannot listen on " + url_host(a.host) + ":" + std::to_string(a.port) + ": " +
                   (err != 0 ? std::strerror(err) : "the address cannot be used"));
      return 1;
    }
    urls += (urls.empty() ? "" : ", ") + scheme + url_host(a.host) + ":" + std::to_string(server->port()) +
            opts->telemetry_path;
    servers.push_back(std::move(server));
  }
  std::string access;
  if (opts->web && !opts->web->users.empty())
    access = "; basic authentication of " + std::to_string(opts->web->users.size()) +
             (opts->web->users.size() == 1 ? " user" : " users");
  if (opts->web && opts->web->tls() && opts->web->client_auth != WebConfig::ClientAuth::kNone)
    access += "; client certificates verified";
  fe::log_line(link->description() + (link->embedded() ? " (a demo: made-up traffic)" : "") + access +
               "; listening on " + urls);

  const int sig = stop_signals.wait();
  fe::log_line(std::string("stopping on ") + fe::stop_signal_name(sig));
  for (auto& server : servers) server->stop();
  return 0;
}
