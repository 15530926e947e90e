#include "http_server.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "negotiation.h"
#include "tallix_frontend/log_line.h"

namespace tallix::exporter {

namespace {

constexpr char kLandingPage[] =
    "<!DOCTYPE html>\n"
    "<html><head><title>tallix exporter</title></head>\n"
    "<body><h1>tallix exporter</h1>\n"
    "<p>Counters of the switch's interfaces and VLANs for Prometheus: "
    "<a href=\"METRICS\">METRICS</a></p>\n"
    "</body></html>\n";

// What a refusal's body says of a client's own text: printable ASCII only
// (any other byte as \xNN, so that a NUL or a CR/LF cannot end the line or
// look like a header), at most kMaxEcho bytes of it.
std::string printable(std::string_view text) {
  constexpr size_t kMaxEcho = 256;
  std::string out;
  for (char ch : text) {
    if (out.size() >= kMaxEcho) {
      out += "...";
      break;
    }
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

// The HTTP library's route (a regular expression) of exactly `path`, a
// path telemetry_path_ok takes: its one special character is '.'.
std::string route_of(const std::string& path) {
  std::string out;
  for (char ch : path) out += ch == '.' ? std::string("[.]") : std::string(1, ch);
  return out;
}

}  // namespace

namespace {

ServerLimits with_tls(ServerLimits limits, SSL_CTX* tls, const std::shared_ptr<BasicAuth>& auth) {
  limits.tls = tls;
  // Clients failing to authenticate are served after the others.
  if (auth) limits.suspect = [auth](const std::string& peer) { return auth->failing(peer); };
  return limits;
}

TlsContext tls_of(const WebConfig* web) {
  std::string ignored;  // the file was checked when it was read
  return web != nullptr && web->tls() ? make_tls_context(*web, &ignored) : nullptr;
}

}  // namespace

MetricsServer::MetricsServer(MetricsSource source, const ServerLimits& limits, uint32_t enabled_collectors,
                             const WebConfig* web)
    : tls_(tls_of(web)),
      auth_(web != nullptr && !web->users.empty()
                ? std::make_shared<BasicAuth>(web->users, frontend::log_line)
                : nullptr),
      server_(std::make_unique<BoundedServer>(with_tls(limits, tls_.get(), auth_))) {
  if (auth_) {
    server_->set_pre_routing_handler([auth = auth_](const httplib::Request& req, httplib::Response& res) {
      const BasicAuth::Verdict v = auth->check(req.get_header_value("Authorization"), req.remote_addr);
      if (v == BasicAuth::Verdict::kAllowed) return httplib::Server::HandlerResponse::Unhandled;
      if (v == BasicAuth::Verdict::kBusy) {
        // Another client's credentials are being checked: this one is
        // told to come again rather than held.
        res.status = 503;
        res.set_header("Retry-After", "1");
        res.set_content("503 service unavailable: credentials are being checked, try again\n",
                        "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      res.status = 401;
      res.set_header("WWW-Authenticate", "Basic realm=\"tallix-exporter\"");
      res.set_content("401 unauthorized\n", "text/plain; charset=utf-8");
      return httplib::Server::HandlerResponse::Handled;
    });
  }
  server_->Get(route_of(limits.metrics_path), [source = std::move(source), enabled_collectors](
                                                  const httplib::Request& req, httplib::Response& res) {
    std::vector<std::string> collect;
    auto [from, to] = req.params.equal_range("collect[]");
    for (auto it = from; it != to; ++it) collect.push_back(it->second);
    uint32_t collectors = 0;
    std::string why;
    if (!scrape_collectors(collect, enabled_collectors, &collectors, &why)) {
      res.status = 400;
      res.set_content("400 bad request: " + printable(why) + "\n", "text/plain; charset=utf-8");
      return;
    }
    Format f = negotiate_format(req.get_header_value("Accept"));
    std::shared_ptr<const Exposition> body = source(f, collectors);
    if (!body) body = std::make_shared<const Exposition>(std::string());
    // The text is written as it is sent, in pieces of at most kPiece bytes;
    // the library asks for it in order, from where the last piece ended.
    struct Cursor {
      std::optional<Exposition::Reader> reader;
      std::vector<char> piece;
    };
    auto cursor = std::make_shared<Cursor>();
    res.set_content_provider(
        body->size(), std::string(content_type(f)),
        [body, cursor](size_t offset, size_t length, httplib::DataSink& sink) {
          constexpr size_t kPiece = 64 * 1024;
          if (!cursor->reader || cursor->reader->offset() > offset) {
            cursor->reader.emplace(*body);
            cursor->piece.resize(kPiece);
          }
          while (cursor->reader->offset() < offset)  // not asked for so far
            if (cursor->reader->read(cursor->piece.data(),
                                     std::min(kPiece, offset - cursor->reader->offset())) == 0)
              return false;
          size_t n = cursor->reader->read(cursor->piece.data(), std::min(kPiece, length));
          return n > 0 && sink.write(cursor->piece.data(), n);
        });
  });
  // Every other method is answered by the reception, from its request line
  // (early_answer.h).
  // The path has no '<', '>', '"' or '&' that would need escaping in the
  // page (telemetry_path_ok).
  std::string landing = kLandingPage;
  for (size_t at; (at = landing.find("METRICS")) != std::string::npos;)
    landing.replace(at, 7, limits.metrics_path);
  server_->Get("/", [landing = std::move(landing)](const httplib::Request&, httplib::Response& res) {
    res.set_content(landing, "text/html; charset=utf-8");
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
  server_->widen_accept_queue();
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
