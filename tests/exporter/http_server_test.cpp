// The exporter's HTTP face: its routes, the format chosen by the Accept
// header, and the bounds on request size and connection count.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "http_server.h"
#include "negotiation.h"
#include "raw_http.h"

using namespace tallix::exporter;
using namespace tallix::exporter::test;
using namespace std::chrono_literals;

namespace {

class HttpServerTest : public ::testing::Test {
 protected:
  void start(ServerLimits limits = {}) {
    server_ = std::make_unique<MetricsServer>(
        [this](Format f) {
          ++scrapes_;
          return std::string(f == Format::kOpenMetrics100 ? "om body\n# EOF\n" : "text body\n");
        },
        limits);
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
    ASSERT_GT(server_->port(), 0);
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    return c;
  }
  std::unique_ptr<MetricsServer> server_;
  std::atomic<int> scrapes_{0};
};

struct RouteCase {
  const char* name;
  const char* method;
  const char* path;
  const char* accept;  // "" for none
  int status;
  const char* content_type;  // prefix; "" for any
  const char* body_has;
  int scrapes;  // scrapes the request causes
};

class Routes : public HttpServerTest, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(Routes, AnswerAsTheExporterPromises) {
  const RouteCase& c = GetParam();
  start();
  auto cli = client();
  httplib::Headers headers;
  if (*c.accept) headers.emplace("Accept", c.accept);
  std::string m = c.method;
  auto send = [&]() -> httplib::Result {
    if (m == "POST") return cli.Post(c.path, headers, "x", "text/plain");
    if (m == "PUT") return cli.Put(c.path, headers, "x", "text/plain");
    if (m == "DELETE") return cli.Delete(c.path, headers);
    if (m == "OPTIONS") return cli.Options(c.path, headers);
    return cli.Get(c.path, headers);
  };
  httplib::Result res = send();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, c.status);
  EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.content_type, 0), 0u) << res->get_header_value("Content-Type");
  EXPECT_NE(res->body.find(c.body_has), std::string::npos) << res->body;
  EXPECT_EQ(scrapes_.load(), c.scrapes);
}

INSTANTIATE_TEST_SUITE_P(
    Requests, Routes,
    ::testing::Values(
        RouteCase{"metrics_text", "GET", "/metrics", "", 200, "text/plain; version=0.0.4", "text body", 1},
        RouteCase{"metrics_openmetrics", "GET", "/metrics",
                  "application/openmetrics-text;version=1.0.0,text/plain;version=0.0.4;q=0.5", 200,
                  "application/openmetrics-text; version=1.0.0", "# EOF", 1},
        RouteCase{"landing_page", "GET", "/", "", 200, "text/html", "href=\"/metrics\"", 0},
        RouteCase{"other_path", "GET", "/favicon.ico", "", 404, "text/plain", "404 page not found", 0},
        RouteCase{"below_metrics", "GET", "/metrics/x", "", 404, "", "", 0},
        RouteCase{"query_string_is_fine", "GET", "/metrics?x=1", "", 200, "text/plain", "text body", 1},
        RouteCase{"post", "POST", "/metrics", "", 404, "", "", 0},
        RouteCase{"put", "PUT", "/metrics", "", 404, "", "", 0},
        RouteCase{"delete", "DELETE", "/", "", 404, "", "", 0},
        RouteCase{"options", "OPTIONS", "/metrics", "", 404, "", "", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpServerTest, AnOversizedRequestIsRefusedAndTheServerGoesOn) {
  ServerLimits limits;
  limits.max_request_bytes = 4096;
  start(limits);
  struct Case {
    const char* name;
    std::string request;
  };
  std::string many_headers = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 2000; ++i) many_headers += "X-Filler-" + std::to_string(i) + ": aaaaaaaaaaaaaaaaaaaa\r\n";
  many_headers += "\r\n";
  const Case cases[] = {
      {"many_headers", many_headers},
      {"long_target", "GET /" + std::string(6000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"long_header_line", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(6000, 'b') + "\r\n\r\n"},
      {"body", "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'c')},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.ok());
    conn.send(c.request);  // the server may stop reading half-way
    std::string answer = conn.read_all();
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0) << c.name << ": " << answer.substr(0, 80);
  }
  EXPECT_EQ(scrapes_.load(), 0);
  auto res = client().Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(HttpServerTest, PipelinedRequestsEachGetTheirOwnBudget) {
  ServerLimits limits;
  limits.max_request_bytes = 1024;
  start(limits);
  RawConnection conn(server_->port());
  ASSERT_TRUE(conn.ok());
  std::string one = "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Pad: " + std::string(700, 'p') + "\r\n\r\n";
  ASSERT_TRUE(conn.send(one + one + "GET /metrics HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  std::string answer = conn.read_all();
  size_t oks = 0;
  for (size_t at = answer.find("HTTP/1.1 200"); at != std::string::npos; at = answer.find("HTTP/1.1 200", at + 1)) ++oks;
  EXPECT_EQ(oks, 3u) << answer;
  EXPECT_EQ(scrapes_.load(), 3);
}

TEST_F(HttpServerTest, ConnectionsBeyondTheLimitAreRefusedWith503) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.keep_alive_timeout = 10s;
  limits.read_timeout = 10s;
  start(limits);
  // Two clients that connect and say nothing hold both workers.
  auto idle1 = std::make_unique<RawConnection>(server_->port());
  auto idle2 = std::make_unique<RawConnection>(server_->port());
  ASSERT_TRUE(idle1->ok() && idle2->ok());
  std::string refused;
  for (int attempt = 0; attempt < 50 && refused.empty(); ++attempt) {
    // Give the server a moment to hand the idle ones to its workers.
    std::this_thread::sleep_for(20ms);
    RawConnection third(server_->port());
    ASSERT_TRUE(third.ok());
    third.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string answer = third.read_all(2000ms);
    if (answer.rfind("HTTP/1.1 503", 0) == 0) refused = answer;
  }
  EXPECT_NE(refused.find("too many connections"), std::string::npos);
  EXPECT_EQ(scrapes_.load(), 0);
  // Once a client leaves, its worker serves the next one.
  idle1.reset();
  idle2.reset();
  bool served = false;
  for (int attempt = 0; attempt < 50 && !served; ++attempt) {
    auto res = client().Get("/metrics");
    served = res && res->status == 200;
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

TEST_F(HttpServerTest, StoppingDoesNotWaitForIdleKeptAliveClients) {
  ServerLimits limits;
  limits.keep_alive_timeout = 60s;
  limits.read_timeout = 60s;
  start(limits);
  RawConnection conn(server_->port());
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(conn.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The answer comes, and the connection stays open for the next request.
  std::string answer;
  while (answer.find("text body\n") == std::string::npos) {
    std::string more = conn.read_all(200ms);
    if (more.empty()) break;
    answer += more;
  }
  ASSERT_NE(answer.find("text body\n"), std::string::npos);
  std::thread stopper([this] { server_->stop(); });
  // Well before the 60-second keep-alive runs out, the server lets go.
  EXPECT_TRUE(conn.closed_within(10s));
  stopper.join();
}

TEST_F(HttpServerTest, AnAddressInUseIsReported) {
  start();
  MetricsServer second([](Format) { return std::string(); });
  EXPECT_FALSE(second.start("127.0.0.1", server_->port()));
  EXPECT_FALSE(second.start("256.0.0.1", 0));
}

}  // namespace
