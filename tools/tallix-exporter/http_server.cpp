#include "http_server.h"

#include "negotiation.h"

namespace tallix::exporter {

namespace {

constexpr char kLandingPage[] =
    "<!DOCTYPE html>\n"
    "<html><head><title>tallix exporter</title></head>\n"
    "<body><h1>tallix exporter</h1>\n"
    "<p>Counters of the switch's interfaces and VLANs for Prometheus: "
    "<a href=\"/metrics\">/metrics</a></p>\n"
    "</body></html>\n";

}  // namespace

MetricsServer::MetricsServer(MetricsSource source, ServerLimits limits)
    : server_(std::make_unique<BoundedServer>(limits)) {
  server_->Get("/metrics", [source = std::move(source)](const httplib::Request& req, httplib::Response& res) {
    Format f = negotiate_format(req.get_header_value("Accept"));
    std::shared_ptr<const std::string> body = source(f);
    if (!body) body = std::make_shared<const std::string>();
    res.set_content_provider(body->size(), std::string(content_type(f)),
                             [body](size_t offset, size_t length, httplib::DataSink& sink) {
                               return sink.write(body->data() + offset, length);
                             });
  });
  // Every other method is answered by the reception, from its request line
  // (early_answer.h).
  server_->Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kLandingPage, "text/html; charset=utf-8");
  });
  // Every other path and method: 404 with a plain body.
  server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.status == 404) res.set_content("404 page not found\n", "text/plain; charset=utf-8");
  });
}

MetricsServer::~MetricsServer() { stop(); }

bool MetricsServer::start(const std::string& host, int port) {
  if (port == 0) {
    port_ = server_->bind_to_any_port(host);
    if (port_ <= 0) return false;
  } else {
    if (!server_->bind_to_port(host, port)) return false;
    port_ = port;
  }
  listening_done_ = false;
  thread_ = std::thread([this] {
    server_->listen_after_bind();
    listening_done_ = true;
  });
  return true;
}

void MetricsServer::stop() {
  if (!thread_.joinable()) return;
  // The library's stop() acts only on a server whose listening loop runs,
  // and the thread may not have entered it yet.
  while (!listening_done_) {
    if (server_->is_running()) {
      server_->stop();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  thread_.join();
}

}  // namespace tallix::exporter
