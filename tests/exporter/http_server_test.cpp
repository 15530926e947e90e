// The exporter's HTTP face: its routes, the format chosen by the Accept
// header, whole bodies whatever the Range header, and the bounds on request
// size, request time and connection count.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "early_answer.h"
#include "eventually.h"
#include "http_server.h"
#include "negotiation.h"
#include "raw_http.h"
#include "request_reception.h"

using namespace tallix::exporter;
using namespace tallix::exporter::test;
using namespace std::chrono_literals;

namespace {

class HttpServerTest : public ::testing::Test {
 protected:
  void start(ServerLimits limits = {}) {
    server_ = std::make_unique<MetricsServer>(
        [this](Format f, uint32_t collectors) {
          ++scrapes_;
          last_collectors_ = collectors;
          if (auto h = hold()) h();
          if (auto big = big_body()) return big;
          return std::make_shared<const Exposition>(
              std::string(f == Format::kOpenMetrics100 ? "om body\n# EOF\n" : "text body\n"));
        },
        limits, kInterfacesCollector | kVlansCollector);
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
    ASSERT_GT(server_->port(), 0);
  }
  // Polls (bounded) until `n` scrapes have started.
  bool wait_until_scrapes(int n) {
    for (int i = 0; i < 500 && scrapes_.load() < n; ++i) std::this_thread::sleep_for(10ms);
    return scrapes_.load() >= n;
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", server_->port());
    c.set_connection_timeout(5);
    c.set_read_timeout(5);
    return c;
  }
  std::unique_ptr<MetricsServer> server_;
  std::atomic<int> scrapes_{0};
  std::atomic<uint32_t> last_collectors_{0};
  // Runs inside every scrape, when set; a test sets and clears it while the
  // server's workers run, hence the lock (it runs outside it).
  void set_hold(std::function<void()> h) {
    std::lock_guard<std::mutex> lock(hold_mu_);
    hold_ = std::move(h);
  }
  std::function<void()> hold() {
    std::lock_guard<std::mutex> lock(hold_mu_);
    return hold_;
  }
  std::mutex hold_mu_;
  std::function<void()> hold_;
  // The body, when set (the test sets it while the server runs).
  void set_big_body(std::shared_ptr<const Exposition> b) {
    std::lock_guard<std::mutex> lock(big_mu_);
    big_ = std::move(b);
  }
  std::shared_ptr<const Exposition> big_body() {
    std::lock_guard<std::mutex> lock(big_mu_);
    return big_;
  }
  std::mutex big_mu_;
  std::shared_ptr<const Exposition> big_;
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
  EXPECT_EQ(res->get_header_value("Content-Type").rfind(c.content_type, 0), 0u)
      << res->get_header_value("Content-Type");
  EXPECT_NE(res->body.find(c.body_has), std::string::npos) << res->body;
  EXPECT_EQ(scrapes_.load(), c.scrapes);
  if (c.status == 405) {
    EXPECT_EQ(res->get_header_value("Allow"), "GET, HEAD");
  }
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
        RouteCase{"post", "POST", "/metrics", "", 405, "text/plain", "GET and HEAD", 0},
        RouteCase{"put", "PUT", "/metrics", "", 405, "text/plain", "GET and HEAD", 0},
        RouteCase{"delete_metrics", "DELETE", "/metrics", "", 405, "text/plain", "GET and HEAD", 0},
        RouteCase{"delete", "DELETE", "/", "", 404, "", "", 0},
        RouteCase{"options", "OPTIONS", "/metrics", "", 405, "text/plain", "GET and HEAD", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The reception hands a request to a worker only once it is whole: a
// Content-Length body or every chunk of a chunked one (up to the trailer's
// blank line) must be in; a malformed chunk line goes on, for the HTTP
// layer to refuse.
TEST(RequestReady, OnlyAWholeRequestGoesToAWorker) {
  const std::string get = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
  const std::string chunked = get + "Transfer-Encoding: chunked\r\n\r\n";
  struct Case {
    std::string received;
    bool ready;
  } cases[] = {
      {get, false},
      {get + "\r\n", true},
      {get + "Content-Length: 3\r\n\r\nab", false},
      {get + "Content-Length: 3\r\n\r\nabc", true},
      {chunked, false},
      {chunked + "3\r\nabc\r\n", false},
      {chunked + "3\r\nabc\r\n0\r\n", false},
      {chunked + "3\r\nabc\r\n0\r\n\r\n", true},
      {chunked + "3;ext=1\r\nabc\r\n0\r\nX-T: 1\r\n", false},
      {chunked + "3;ext=1\r\nabc\r\n0\r\nX-T: 1\r\n\r\n", true},
      {chunked + "zz\r\n", true},
      {chunked + "3\r\nabcXY", true},
      {chunked + "ffffffffffffffff\r\nab", false},
      {std::string(100, 'x'), true},  // the budget's worth
  };
  for (const Case& c : cases) EXPECT_EQ(request_ready(c.received, 100), c.ready) << c.received;
}

// Requests no worker could serve are answered from their request line at
// once, while the only worker is held by a scrape that does not end: a body
// that has no length, one announced and never sent, and methods HTTP does
// not know never wait for the request deadline.
TEST_F(HttpServerTest, RequestsThatCannotBeServedAreAnsweredAtOnceWithoutAWorker) {
  ServerLimits limits;
  limits.workers = 1;
  limits.request_timeout = 10s;
  start(limits);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  set_hold([&] {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
  });
  std::thread busy([this] { (void)client().Get("/metrics"); });
  ASSERT_TRUE(wait_until_scrapes(1));
  const std::string long_target = "/" + std::string(kMaxRequestLine, 'a');
  struct Case {
    std::string request;
    const char* status_line;
  } cases[] = {
      {"GET " + long_target + " HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 414 URI Too Long"},
      {"GET " + long_target, "HTTP/1.1 414 URI Too Long"},  // no end of line yet
      {"POST /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"PUT /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"PATCH /metrics?x HTTP/1.1\r\nContent-Length: 1000\r\n\r\nab", "HTTP/1.1 405 Method Not Allowed"},
      {"POST /metrics HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n10\r\n",
       "HTTP/1.1 405 Method Not Allowed"},
      {"DELETE /metrics HTTP/1.1\r\n", "HTTP/1.1 405 Method Not Allowed"},
      {"POST / HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"OPTIONS /x HTTP/1.0\r\n\r\n", "HTTP/1.1 404 Not Found"},
      {"FOO /metrics HTTP/1.1\r\nHost: x\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"TRACE / HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
      {"CONNECT x:1 HTTP/1.1\r\n\r\n", "HTTP/1.1 400 Bad Request"},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.ok());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(conn.send(c.request));
    // The whole answer, and the connection closed after it.
    const std::string answer = conn.read_all(3000ms);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2500ms) << c.request;
    EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << c.request << " -> " << answer;
    EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
    if (answer.find(" 405 ") != std::string::npos) {
      EXPECT_NE(answer.find("Allow: GET, HEAD\r\n"), std::string::npos) << answer;
    }
    // The body is as long as the header says.
    const size_t header_end = answer.find("\r\n\r\n");
    const size_t length_at = answer.find("Content-Length: ");
    ASSERT_NE(header_end, std::string::npos);
    ASSERT_NE(length_at, std::string::npos);
    EXPECT_EQ(std::stoul(answer.substr(length_at + 16)), answer.size() - header_end - 4) << answer;
  }
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  busy.join();
  set_hold(nullptr);
  EXPECT_EQ(scrapes_.load(), 1);
}

// A client that asks for the connection to close gets "Connection: close"
// and the close itself right after the answer, whatever the answer.
TEST_F(HttpServerTest, ConnectionCloseIsHonouredOnEveryAnswer) {
  ServerLimits limits;
  limits.keep_alive_timeout = 10s;  // a held connection would outlast the check
  start(limits);
  struct Case {
    std::string target;
    const char* status_line;
  } cases[] = {
      {"/metrics", "HTTP/1.1 200 OK"},
      {"/", "HTTP/1.1 200 OK"},
      {"/nothing", "HTTP/1.1 404 Not Found"},
      {"/metrics?collect[]=nothing", "HTTP/1.1 400 Bad Request"},
      {"/" + std::string(kMaxRequestLine, 'a'), "HTTP/1.1 414 URI Too Long"},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.ok());
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_TRUE(conn.send("GET " + c.target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    const std::string answer = conn.read_all(5000ms);  // until the server closes
    EXPECT_LT(std::chrono::steady_clock::now() - begin, 2000ms) << c.status_line;
    EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << answer.substr(0, 200);
    const std::string header = answer.substr(0, answer.find("\r\n\r\n"));
    EXPECT_NE(header.find("Connection: close"), std::string::npos) << header;
    EXPECT_EQ(header.find("Keep-Alive"), std::string::npos) << header;
  }
}

// A refusal that names what the client sent says it in printable text: no
// NUL, CR or LF of the client's reaches the body.
TEST_F(HttpServerTest, RefusalBodiesEchoPrintableTextOnly) {
  start();
  RawConnection conn(server_->port());
  ASSERT_TRUE(conn.ok());
  ASSERT_TRUE(
      conn.send("GET /metrics?collect[]=a%00b%0d%0aX-Injected:%201%ff HTTP/1.1\r\nHost: x\r\n"
                "Connection: close\r\n\r\n"));
  const std::string answer = conn.read_all(3000ms);
  ASSERT_EQ(answer.rfind("HTTP/1.1 400", 0), 0u) << answer;
  const std::string body = answer.substr(answer.find("\r\n\r\n") + 4);
  EXPECT_NE(body.find("a\\x00b\\x0d\\x0aX-Injected: 1\\xff"), std::string::npos) << body;
  ASSERT_FALSE(body.empty());
  for (size_t i = 0; i + 1 < body.size(); ++i) {
    const auto b = static_cast<unsigned char>(body[i]);
    EXPECT_TRUE(b >= 0x20 && b < 0x7F) << "byte " << i << " of " << body;
  }
  EXPECT_EQ(body.back(), '\n');
}

// Clients looping body-less POSTs take no worker: scrapes meanwhile are
// answered as quickly as without them (a functional check with a generous
// bound, not a measurement), and every POST gets its 405 at once.
TEST_F(HttpServerTest, BodylessPostLoopsLeaveScrapesTheirLatency) {
  start();
  std::atomic<bool> stop{false};
  std::atomic<int> refused{0}, slow_refusals{0};
  std::vector<std::thread> posters;
  for (int i = 0; i < 4; ++i)
    posters.emplace_back([&] {
      while (!stop.load()) {
        RawConnection conn(server_->port());
        if (!conn.ok()) continue;
        const auto begin = std::chrono::steady_clock::now();
        conn.send("POST /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
        if (conn.read_all(6000ms).rfind("HTTP/1.1 405", 0) == 0) ++refused;
        if (std::chrono::steady_clock::now() - begin > 2s) ++slow_refusals;
      }
    });
  std::chrono::steady_clock::duration worst{0};
  for (int i = 0; i < 20; ++i) {
    const auto begin = std::chrono::steady_clock::now();
    auto res = client().Get("/metrics");
    worst = std::max(worst, std::chrono::steady_clock::now() - begin);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    std::this_thread::sleep_for(50ms);
  }
  stop = true;
  for (auto& t : posters) t.join();
  EXPECT_LT(worst, 2s);
  EXPECT_GT(refused.load(), 20);
  EXPECT_EQ(slow_refusals.load(), 0);
}

TEST_F(HttpServerTest, AnOversizedRequestIsRefusedAndTheServerGoesOn) {
  ServerLimits limits;
  limits.max_request_bytes = 4096;
  start(limits);
  struct Case {
    const char* name;
    std::string request;
  };
  std::string many_headers = "GET /metrics HTTP/1.1\r\nHost: x\r\n";
  for (int i = 0; i < 2000; ++i)
    many_headers += "X-Filler-" + std::to_string(i) + ": aaaaaaaaaaaaaaaaaaaa\r\n";
  many_headers += "\r\n";
  const Case cases[] = {
      {"many_headers", many_headers},
      {"long_target", "GET /" + std::string(6000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n"},
      {"long_header_line", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(6000, 'b') + "\r\n\r\n"},
      {"body",
       "POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 100000\r\n\r\n" + std::string(100000, 'c')},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.ok());
    conn.send(c.request);  // the server may stop reading half-way
    std::string answer = conn.read_all();
    EXPECT_TRUE(answer.empty() || answer.rfind("HTTP/1.1 4", 0) == 0)
        << c.name << ": " << answer.substr(0, 80);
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
  for (size_t at = answer.find("HTTP/1.1 200"); at != std::string::npos;
       at = answer.find("HTTP/1.1 200", at + 1))
    ++oks;
  EXPECT_EQ(oks, 3u) << answer;
  EXPECT_EQ(scrapes_.load(), 3);
}

// A Range header never shrinks or multiplies the answer: many overlapping
// ranges of a small request would otherwise ask for the body many times.
TEST_F(HttpServerTest, MetricsAreAlwaysTheWholeBodyWhateverTheRange) {
  start();
  std::string overlapping = "bytes=0-";
  for (int i = 0; i < 500; ++i) overlapping += ",0-";
  for (const std::string& range : {std::string("bytes=0-3"), std::string("bytes=-2"), overlapping}) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.ok());
    conn.send("GET /metrics HTTP/1.1\r\nHost: x\r\nRange: " + range + "\r\nConnection: close\r\n\r\n");
    std::string answer = conn.read_all();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << range.substr(0, 20) << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find("\r\nContent-Length: 10\r\n"), std::string::npos) << answer.substr(0, 200);
    EXPECT_EQ(answer.substr(answer.size() - 10), "text body\n");
  }
}

// Clients that send a request a byte at a time, or nothing, hold no worker:
// scrapes meanwhile are answered, and the slow ones are closed by the
// request deadline however often they send.
TEST_F(HttpServerTest, SlowSendersTakeNoWorkerAndAreCutOffByTheRequestDeadline) {
  ServerLimits limits;
  limits.workers = 2;
  limits.max_connections = 64;
  limits.request_timeout = 1500ms;
  start(limits);
  std::vector<std::unique_ptr<RawConnection>> slow;
  for (int i = 0; i < 8; ++i) {
    slow.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(slow.back()->ok());
  }
  const std::string request =
      "GET /metrics HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 's') + "\r\n\r\n";
  size_t sent = 0;
  int answered = 0;
  auto begin = std::chrono::steady_clock::now();
  // 30 rounds of 100 ms: one byte from every slow sender, one scrape.
  for (int round = 0; round < 30; ++round, ++sent) {
    for (auto& c : slow) c->send(request.substr(sent, 1));
    auto res = client().Get("/metrics");
    if (res && res->status == 200) ++answered;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(answered, 30);
  // Each slow request started more than 1.5 s ago: all were closed, none
  // was answered.
  for (auto& c : slow) {
    EXPECT_TRUE(c->closed_within(2000ms));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - begin, 20s);
  EXPECT_EQ(scrapes_.load(), 30);
}

// A client that asks and never reads cannot keep the only worker: once the
// socket's buffers are full, the write timeout drops it and the next scraper
// is answered.
TEST_F(HttpServerTest, AClientThatDoesNotReadItsAnswerIsDroppedAfterTheWriteTimeout) {
  ServerLimits limits;
  limits.workers = 1;
  limits.write_timeout = 300ms;
  start(limits);
  set_big_body(std::make_shared<const Exposition>(std::string(64u << 20, 'm')));  // beyond any socket buffer
  RawConnection stuck(server_->port());
  ASSERT_TRUE(stuck.ok());
  ASSERT_TRUE(stuck.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
  ASSERT_TRUE(wait_until_scrapes(1));
  set_big_body(std::make_shared<const Exposition>(std::string("small\n")));
  httplib::Client c("127.0.0.1", server_->port());
  c.set_read_timeout(3);  // ten write timeouts
  auto res = c.Get("/metrics");
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->body, "small\n");
}

TEST_F(HttpServerTest, AtTheConnectionLimitANewClientTakesTheIdlestOnesPlace) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.keep_alive_timeout = 10s;
  limits.request_timeout = 10s;
  start(limits);
  // Two clients that connect and say nothing fill the limit ...
  auto idle1 = std::make_unique<RawConnection>(server_->port());
  auto idle2 = std::make_unique<RawConnection>(server_->port());
  ASSERT_TRUE(idle1->ok() && idle2->ok());
  // ... and a scraper still gets through, the oldest idle one closed for it.
  auto res = client().Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_TRUE(idle1->closed_within(2000ms));
}

TEST_F(HttpServerTest, AtTheConnectionLimitTheLeastFarAlongMakesRoomFirst) {
  ServerLimits limits;
  limits.max_connections = 3;
  limits.keep_alive_timeout = 10s;
  limits.request_timeout = 10s;
  start(limits);
  // The oldest has part of a request in; the two after it sent nothing.
  RawConnection partial(server_->port());
  ASSERT_TRUE(partial.ok() && partial.send("GET /metrics HTTP/1.1\r\n"));
  std::this_thread::sleep_for(50ms);
  RawConnection bare1(server_->port()), bare2(server_->port());
  ASSERT_TRUE(bare1.ok() && bare2.ok());
  std::this_thread::sleep_for(50ms);
  // A scrape closes the older of the two that sent nothing, not the oldest,
  // which is further along.
  ASSERT_TRUE(client().Get("/metrics"));
  EXPECT_TRUE(bare1.closed_within(2000ms));
  ASSERT_TRUE(partial.send("Host: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(partial.read_all(2000ms).rfind("HTTP/1.1 200", 0), 0u);
}

TEST_F(HttpServerTest, TheConnectionLimitIsLoggedOncePerEpisodeWithItsCounts) {
  std::mutex mu;
  std::vector<std::string> lines;
  ServerLimits limits;
  limits.max_connections = 2;
  limits.quiet_ends_episode = 300ms;
  limits.log = [&](const std::string& line) {
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(line);
  };
  start(limits);
  auto count = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return lines.size();
  };
  {
    std::vector<std::unique_ptr<RawConnection>> bare;
    for (int i = 0; i < 6; ++i) bare.push_back(std::make_unique<RawConnection>(server_->port()));
    // Four newcomers each closed a waiting one, the oldest first: one line
    // says so.
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(bare[i]->closed_within(2000ms)) << i;
    EXPECT_EQ(count(), 1u);
  }
  ASSERT_TRUE(tallix::test::eventually([&] { return count() >= 2; }, 3000ms));
  std::lock_guard<std::mutex> lock(mu);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("connection limit (2) reached"), std::string::npos) << lines[0];
  EXPECT_NE(
      lines[1].find("no longer reached: 4 waiting connections closed for newcomers, 0 newcomers refused"),
      std::string::npos)
      << lines[1];
}

TEST_F(HttpServerTest, ConnectionsBeyondTheLimitAreRefusedWith503WhenEveryOneIsBeingAnswered) {
  ServerLimits limits;
  limits.max_connections = 2;
  limits.workers = 2;
  start(limits);
  std::mutex mu;
  std::condition_variable cv;
  bool release = false;
  set_hold([&] {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return release; });
  });
  std::vector<std::thread> busy;
  for (int i = 0; i < 2; ++i) busy.emplace_back([this] { (void)client().Get("/metrics"); });
  std::string refused;
  for (int attempt = 0; attempt < 100 && refused.empty(); ++attempt) {
    if (scrapes_.load() < 2) {
      std::this_thread::sleep_for(10ms);
      continue;
    }
    RawConnection third(server_->port());
    ASSERT_TRUE(third.ok());
    third.send("GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n");
    std::string answer = third.read_all(2000ms);
    if (answer.rfind("HTTP/1.1 503", 0) == 0) refused = answer;
  }
  EXPECT_NE(refused.find("too many connections"), std::string::npos);
  {
    std::lock_guard<std::mutex> lock(mu);
    release = true;
  }
  cv.notify_all();
  for (auto& t : busy) t.join();
  set_hold(nullptr);
  // Once they are answered, the next client is served.
  auto res = client().Get("/metrics");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
}

TEST_F(HttpServerTest, StoppingDoesNotWaitForIdleKeptAliveClients) {
  ServerLimits limits;
  limits.keep_alive_timeout = 60s;
  limits.request_timeout = 60s;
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

TEST_F(HttpServerTest, CollectParametersNarrowOneScrapeToEnabledCollectors) {
  start();
  struct Case {
    const char* target;
    int status;
    uint32_t collectors;  // what the scrape was asked for, when 200
    const char* says;  // in the body of a refusal
  };
  const Case cases[] = {
      {"/metrics", 200, kInterfacesCollector | kVlansCollector, ""},
      {"/metrics?collect[]=vlans", 200, kVlansCollector, ""},
      {"/metrics?collect%5B%5D=interfaces&collect[]=vlans", 200, kInterfacesCollector | kVlansCollector, ""},
      {"/metrics?collect[]=averages", 400, 0, "collector 'averages' is not enabled"},
      {"/metrics?collect[]=cpu", 400, 0, "unknown collector 'cpu'"},
  };
  for (const Case& c : cases) {
    const int before = scrapes_.load();
    auto res = client().Get(c.target);
    ASSERT_TRUE(res) << c.target;
    EXPECT_EQ(res->status, c.status) << c.target;
    if (c.status == 200) {
      EXPECT_EQ(last_collectors_.load(), c.collectors) << c.target;
    } else {
      EXPECT_EQ(scrapes_.load(), before) << c.target;  // refused before any scrape
      EXPECT_NE(res->body.find(c.says), std::string::npos) << res->body;
    }
  }
}

TEST_F(HttpServerTest, AnAddressInUseIsReported) {
  start();
  MetricsServer second([](Format, uint32_t) { return std::make_shared<const Exposition>(std::string()); });
  EXPECT_FALSE(second.start("127.0.0.1", server_->port()));
  EXPECT_FALSE(second.start("256.0.0.1", 0));
}

}  // namespace
