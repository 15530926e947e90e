// Floods of connections that never get anywhere, against an HTTPS scraper:
// bare connections that send nothing and TLS handshakes that stall after
// part of a hello, each reconnecting as soon as it is dropped. At the
// connection limit the exporter drops those before a scraper that is
// further along, so every scrape is answered.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "http_server.h"
#include "raw_http.h"
#include "time_scale.h"
#include "tls_files.h"
#include "web_config.h"

using namespace tallix::exporter;
using namespace tallix::test;
using tallix::exporter::test::RawConnection;
using namespace std::chrono_literals;

namespace {

// The first 43 bytes of a TLS ClientHello: a record header that promises
// 512 bytes, then the start of the hello. The server can only wait for more.
const std::string kPartialHello = [] {
  std::string h = "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03";
  h += std::string(32, '\x5a');
  return h;
}();

// Holds `sockets` connections to `port` on a thread of its own, each
// sending `opening` once connected, and opens a new one whenever the
// server drops one.
class Flood {
 public:
  Flood(int port, size_t sockets, std::string opening)
      : port_(port), opening_(std::move(opening)), fds_(sockets, -1), thread_([this] { run(); }) {}
  ~Flood() {
    stop_ = true;
    thread_.join();
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  Flood(const Flood&) = delete;
  Flood& operator=(const Flood&) = delete;
  // Connections the server closed.
  uint64_t dropped() const { return dropped_.load(); }

 private:
  int open_one() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // From an address of its own on the loopback (127.0.0.2), as an
    // attacker is another host than the scraper.
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(INADDR_LOOPBACK + 1);
    (void)::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return -1;
    }
    if (!opening_.empty()) (void)::send(fd, opening_.data(), opening_.size(), MSG_NOSIGNAL);
    (void)::fcntl(fd, F_SETFL, O_NONBLOCK);
    return fd;
  }
  void run() {
    std::vector<pollfd> p(fds_.size());
    while (!stop_) {
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) fds_[i] = open_one();
        p[i] = pollfd{fds_[i], POLLIN, 0};
      }
      if (::poll(p.data(), p.size(), 20) <= 0) continue;
      for (size_t i = 0; i < fds_.size(); ++i) {
        if (p[i].revents == 0) continue;
        char buf[4096];
        if (::recv(fds_[i], buf, sizeof buf, 0) > 0) continue;  // what the server says is dropped
        ++dropped_;
        ::close(fds_[i]);
        fds_[i] = -1;
      }
    }
  }

  int port_;
  std::string opening_;
  std::vector<int> fds_;
  std::atomic<bool> stop_{false};
  std::atomic<uint64_t> dropped_{0};
  std::thread thread_;
};

class ConnectionFloodTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = make_temp_dir("conn-flood");
    ASSERT_FALSE(dir_.empty());
    std::string why;
    if (!make_tls_files(dir_, &tls_, &why)) GTEST_SKIP() << "openssl could not make certificates: " << why;
    web_.cert_file = tls_.server_cert;
    web_.key_file = tls_.server_key;
    ServerLimits limits;
    limits.max_connections = 16;  // the default is 64; a smaller flood fills this one
    start(limits);
  }
  void start(ServerLimits limits) {
    server_ = std::make_unique<MetricsServer>(
        [](Format, uint32_t) {
          return std::make_shared<const Exposition>(std::string("tallix_scrape_success 1\n"));
        },
        limits, kAllCollectors, &web_);
    ASSERT_TRUE(server_->start("127.0.0.1", 0));
  }
  void TearDown() override {
    server_.reset();
    remove_tree(dir_);
  }
  // Scrapes `n` times over HTTPS, a new connection each; how many failed.
  int failed_scrapes(int n) {
    int failed = 0;
    for (int i = 0; i < n; ++i) {
      httplib::SSLClient c("127.0.0.1", server_->port());
      c.set_ca_cert_path(tls_.ca.c_str());
      c.enable_server_certificate_verification(true);
      c.set_connection_timeout(5);
      c.set_read_timeout(5);
      auto res = c.Get("/metrics");
      if (!res || res->status != 200) {
        ++failed;
        ADD_FAILURE() << "scrape " << i << ": "
                      << (res ? std::to_string(res->status) : httplib::to_string(res.error()));
      }
      std::this_thread::sleep_for(30ms);
    }
    return failed;
  }

  std::string dir_;
  TlsFiles tls_;
  WebConfig web_;
  std::unique_ptr<MetricsServer> server_;
};

TEST_F(ConnectionFloodTest, BareConnectionsKeepNoHttpsScraperOut) {
  std::vector<std::unique_ptr<Flood>> floods;
  for (int i = 0; i < 4; ++i) floods.push_back(std::make_unique<Flood>(server_->port(), 50, ""));
  std::this_thread::sleep_for(200ms);  // the flood fills the slots first
  EXPECT_EQ(failed_scrapes(15), 0);
  uint64_t dropped = 0;
  for (auto& f : floods) dropped += f->dropped();
  EXPECT_GE(dropped, 15u);  // the flood did fill the limit, and made room for the scrapes
}

TEST_F(ConnectionFloodTest, StalledHandshakesKeepNoHttpsScraperOut) {
  Flood flood(server_->port(), 200, kPartialHello);
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(failed_scrapes(15), 0);
  EXPECT_GE(flood.dropped(), 15u);
}

TEST_F(ConnectionFloodTest, AStalledHandshakeEndsAtItsOwnDeadline) {
  ServerLimits limits;
  limits.handshake_timeout = 300ms;
  limits.request_timeout = limits.keep_alive_timeout = 10s;  // not what ends it
  start(limits);
  RawConnection stalled(server_->port());
  ASSERT_TRUE(stalled.ok());
  ASSERT_TRUE(stalled.send(kPartialHello));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_TRUE(stalled.closed_within(scaled(std::chrono::milliseconds(3000))));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
  // A finished handshake then has the request's own time.
  EXPECT_EQ(failed_scrapes(1), 0);
}

}  // namespace
