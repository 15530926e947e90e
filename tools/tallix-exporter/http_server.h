// The exporter's HTTP face: GET (and HEAD) /metrics (the exposition, in the
// format the scraper's Accept header asks for, always the whole body), 405
// with an Allow header for other methods on /metrics, GET / (a short
// landing page), and 404 for everything else.
#ifndef TALLIX_EXPORTER_HTTP_SERVER_H
#define TALLIX_EXPORTER_HTTP_SERVER_H

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "basic_auth.h"
#include "bounded_server.h"
#include "collectors.h"
#include "exposition.h"
#include "web_config.h"

namespace tallix::exporter {

// Produces the body of one /metrics answer in format `f` of the collectors
// in the mask `collectors`; answers that share a body send it without copies.
using MetricsSource = std::function<std::shared_ptr<const Exposition>(Format f, uint32_t collectors)>;

// `GET /metrics?collect[]=NAME&...` narrows one scrape to the named
// collectors among `enabled_collectors`; a name that is not one of them is
// answered 400 with the reason.
class MetricsServer {
 public:
  // `web`: TLS and basic authentication (--web.config.file), when given;
  // every request but those refused by their request line (405, 400)
  // needs the credentials, else 401 with no metrics.
  MetricsServer(MetricsSource source, const ServerLimits& limits = {},
                uint32_t enabled_collectors = kAllCollectors, const WebConfig* web = nullptr);
  ~MetricsServer();
  MetricsServer(const MetricsServer&) = delete;
  MetricsServer& operator=(const MetricsServer&) = delete;

  // Binds `host`:`port` (port 0: any free port) and starts serving on a
  // thread of its own. Returns false when the address cannot be bound.
  bool start(const std::string& host, int port);
  // The bound port once started.
  int port() const { return port_; }
  // Stops accepting, lets the connections being served finish, returns when
  // the server thread has ended.
  void stop();

 private:
  TlsContext tls_;
  std::shared_ptr<BasicAuth> auth_;
  std::unique_ptr<BoundedServer> server_;
  std::thread thread_;
  std::atomic<bool> listening_done_{false};
  int port_ = 0;
};

}  // namespace tallix::exporter

#endif
