// The socket transport and tallix-statsd against careless and hostile
// peers: a stock kernel's socket buffers, a daemon out of descriptors,
// clients that never read, sit idle or abandon their requests, a peer that
// sends a reply slowly, a restart, a malformed frame and a signal during a
// wait. A well-behaved client is measured while the others run, and the
// daemon's descriptors, threads and memory must come back.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "eventually.h"
#include "intf_requests.h"
#include "process_watch.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "time_scale.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace fr = tallix::platform::frame;
namespace sim = tallix::sim;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint32_t kHandle = 11;

// ---- the daemon's resources, from /proc ------------------------------------

// User and system time the process used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const auto close_paren = all.rfind(')');
  if (close_paren == std::string::npos) return -1;
  std::istringstream rest(all.substr(close_paren + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::atol(field.c_str());
    if (i == 15) stime = std::atol(field.c_str());
  }
  return utime + stime;
}

// ---- raw peers ------------------------------------------------------------------

std::string write_chassis(const std::string& dir, int ports) {
  const std::string file = dir + "/ports.chassis";
  std::ofstream(file) << "ethernet 1 1-" << ports << " 25G\n";
  return file;
}

std::vector<uint32_t> ethernet_ports(int n) {
  std::vector<uint32_t> ids;
  for (int port = 1; port <= n; ++port)
    ids.push_back(p::make_if_index(p::kIfTypeEthernet, 1, static_cast<uint16_t>(port)));
  return ids;
}

class SocketLimitsTest : public ::testing::Test {
 protected:
  SocketLimitsTest() {
    p::xport_reset();
    p::xport_set_wait_unit(std::chrono::milliseconds(20));  // wait 50 is 1 s
    EXPECT_TRUE(p::xport_use_socket(dir.path()));
  }
  ~SocketLimitsTest() override {
    p::xport_use_inproc();
    p::xport_reset();
  }
  std::string socket_path() const { return p::xport_socket_path(dir.path(), tallix::wire::kServiceNode); }
  int get(Bytes* reply, const Bytes& request = intf_counter_request(1, 0, {0x1A010001}), uint32_t wait = 50) {
    return exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, request, reply, 399, wait);
  }
  TempDir dir;
};

// ---- a stock kernel's socket buffers ----------------------------------------------

// Runs in a process of its own with the clamp preloaded (see the test below).
void clamped_client_gets(const std::string& run_dir) {
  p::xport_reset();
  p::xport_set_wait_unit(std::chrono::milliseconds(100));
  ASSERT_TRUE(p::xport_use_socket(run_dir));
  const bool stock = std::string(std::getenv("TALLIX_TEST_SOCKBUF_MAX")) == "212992";
  // A request travels in one frame: under the far smaller buffer a request
  // of 4,000 ports does not fit, and is not asked.
  for (int ports : {200, 1000, 4000}) {
    if (ports == 4000 && !stock) continue;
    Bytes reply;
    ASSERT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS,
                       intf_counter_request(1, 0, ethernet_ports(ports)), &reply, 399, 100),
              0)
        << ports << " ports";
    ASSERT_EQ(reply.size(), 53u + 548u * static_cast<size_t>(ports));
    EXPECT_EQ(be32(reply, 53 + 548 * static_cast<size_t>(ports - 1) + 4), ethernet_ports(ports).back());
  }
  p::xport_use_inproc();
}

// With socket buffers no larger than a stock kernel grants (and, in a
// second round, far smaller), replies of many frames still arrive whole, on
// both sides: the daemon sizes its frames to what it was granted.
TEST_F(SocketLimitsTest, RepliesPassAStockKernelsSocketBufferLimit) {
  if (const char* run_dir = std::getenv("TALLIX_TEST_CLAMPED_CLIENT")) {
    clamped_client_gets(run_dir);
    return;
  }
#ifdef TALLIX_TEST_UNDER_EMULATOR
  GTEST_SKIP()
      << "the clamped client runs this test again through /proc/self/exe, which only the emulator can run";
#endif
  for (const char* most : {"212992", "32768"}) {
    SCOPED_TRACE(std::string("socket buffers clamped to ") + most);
    const std::string env_most = std::string("TALLIX_TEST_SOCKBUF_MAX=") + most;
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string env_asan =
        std::string("ASAN_OPTIONS=") + (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    const std::string env_preload = std::string("LD_PRELOAD=") + TALLIX_SNDBUF_CLAMP_PATH;
    StatsdProcess daemon(dir.path(), true, write_chassis(dir.path(), 4000));
    daemon.set_extra_env({env_most, env_asan, env_preload});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    // The client side: this test again, in a process of its own with the
    // clamp preloaded.
    const std::string filter = "--gtest_filter=SocketLimitsTest.RepliesPassAStockKernelsSocketBufferLimit";
    ChildOptions client;
    client.env = {env_most, env_asan, env_preload, "TALLIX_TEST_CLAMPED_CLIENT=" + dir.path()};
    const RunResult run = run_program({"/proc/self/exe", filter}, std::chrono::seconds(120), client);
    EXPECT_EQ(run.status, 0) << "the clamped client failed:\n" << run.out;
    EXPECT_EQ(daemon.stop(), 0) << daemon.log();
  }
}

TEST(FrameLimitTest, FollowsTheGrantedBufferWithinTheFrameBound) {
  const struct {
    int granted;
    size_t want;
  } cases[] = {
      {0, 4096},  // nothing read back: the smallest frame
      {-1, 4096},
      {2048, 4096},  // below what a frame needs
      {425984, 425984 - 256},  // a stock kernel's grant for a large request
      {212992, 212992 - 256},  // its default buffer
      {4 << 20, fr::kMaxFrameLen},  // more than a frame needs
  };
  for (const auto& c : cases) EXPECT_EQ(p::xport_frame_limit_for(c.granted), c.want) << c.granted;
}

// ---- a daemon out of descriptors ---------------------------------------------------

// 60 connections at a 48-descriptor limit: the daemon turns the surplus
// away without spinning or flooding its log, and serves again once they go.
TEST_F(SocketLimitsTest, OutOfDescriptorsBacksOffAndRecovers) {
  StatsdProcess daemon(dir.path());
  daemon.set_fd_limit(48);
  daemon.set_extra_args({"--per-client", "1000"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  Bytes reply;
  ASSERT_EQ(get(&reply), 0);
  p::xport_reset();  // no pooled connection of ours counts
  ASSERT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= 12; }));
  const size_t fds_at_start = fd_count(daemon.pid());
  std::vector<int> held;
  for (int i = 0; i < 60; ++i) {
    const int fd = raw_connect(socket_path(), true);
    if (fd >= 0) held.push_back(fd);
  }
  // Once it has taken what descriptors it has (starting threads costs
  // time of its own), the time it uses while short of them is measured.
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) >= 46; }));
  std::this_thread::sleep_for(300ms);
  const long ticks0 = cpu_ticks(daemon.pid());
  std::this_thread::sleep_for(1s);
  const long ticks = cpu_ticks(daemon.pid()) - ticks0;
  EXPECT_LT(ticks, sysconf(_SC_CLK_TCK) / 2) << "the daemon spun while out of descriptors";
  for (int fd : held) close(fd);
  // Serves again, and gives back every descriptor.
  EXPECT_TRUE(eventually([&] { return get(&reply) == 0; })) << daemon.log();
  p::xport_reset();
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds_at_start; }))
      << fd_count(daemon.pid()) << " fds, " << fds_at_start << " at the start";
  const std::string log = daemon.log();
  EXPECT_LT(log.size(), 4096u) << log.substr(0, 2000);
  EXPECT_NE(log.find("turning new clients away"), std::string::npos) << log;
  EXPECT_NE(log.find("accepting again"), std::string::npos) << log;
  EXPECT_EQ(daemon.stop(), 0);
}

// ---- careless clients -----------------------------------------------------------------

// Another process opens connections, asks for 1,000 ports on each, more
// times than the socket buffers hold, and never reads. The daemon drops each after the send timeout, with its
// replies; meanwhile a well-behaved client's gets all succeed, and the
// daemon's threads, descriptors and memory come back.
TEST_F(SocketLimitsTest, ClientsThatNeverReadAreDroppedAndOthersAreServed) {
  StatsdProcess daemon(dir.path(), true, write_chassis(dir.path(), 1000));
  daemon.set_extra_args({"--send-timeout", "0.5"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  Bytes reply;
  ASSERT_EQ(get(&reply), 0);
  p::xport_reset();
  // Its own threads only (a sanitizer or an emulator may add one of its own).
  ASSERT_TRUE(eventually([&] {
    const long before = status_value(daemon.pid(), "Threads");
    std::this_thread::sleep_for(50ms);
    return before <= 3 && status_value(daemon.pid(), "Threads") == before;
  }));
  const long threads0 = status_value(daemon.pid(), "Threads");
  const long rss0 = status_value(daemon.pid(), "VmRSS");
  const size_t fds0 = fd_count(daemon.pid());
  const std::string fds_at_start = fd_targets(daemon.pid());
  const Bytes all = intf_counter_request(1, 0, ethernet_ports(1000));
  const std::string path = socket_path();
  ChildProcess hog;
  ASSERT_TRUE(hog.start_holding([&] {
    for (int c = 0; c < 30; ++c) {
      const int fd = raw_connect(path, true);
      for (uint32_t t = 1; fd >= 0 && t <= 8; ++t) {
        const Bytes f = intf_get_frame(all, t);
        (void)!send(fd, f.data(), f.size(), MSG_NOSIGNAL);
      }
    }
  }));
  // Its connections are being served (their threads block on replies).
  EXPECT_TRUE(eventually([&] { return status_value(daemon.pid(), "Threads") >= threads0 + 20; }, 5s));
  int good = 0;
  for (int i = 0; i < 40; ++i) good += get(&reply) == 0 && reply.size() == 601 ? 1 : 0;
  EXPECT_EQ(good, 40);
  // Dropped while the hog still holds its end: threads, fds and the
  // replies' memory come back.
  p::xport_reset();
  EXPECT_TRUE(eventually([&] { return status_value(daemon.pid(), "Threads") == threads0; }))
      << status_value(daemon.pid(), "Threads") << " threads";
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds0; }))
      << "now:\n"
      << fd_targets(daemon.pid()) << "at the start:\n"
      << fds_at_start;
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
  // (A sanitizer's allocator keeps freed memory in quarantine.)
  EXPECT_TRUE(eventually([&] { return status_value(daemon.pid(), "VmRSS") < rss0 + 64 * 1024; }))
      << status_value(daemon.pid(), "VmRSS") << " kB, " << rss0 << " at the start";
#else
  (void)rss0;
#endif
  EXPECT_NE(daemon.log().find("dropped a client: not reading its replies"), std::string::npos)
      << daemon.log();
  hog.kill_now();
  EXPECT_EQ(daemon.stop(), 0);
}

// Another process fills the daemon with idle connections: it gets no more
// than one process may hold, the rest of the slots serve others, and the
// idle ones are closed after the idle timeout.
TEST_F(SocketLimitsTest, IdleConnectionsOfOneProcessLeaveRoomAndAreClosed) {
  StatsdProcess daemon(dir.path());
  daemon.set_extra_args({"--idle-timeout", "0.5"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const size_t fds0 = fd_count(daemon.pid());
  const std::string fds_at_start = fd_targets(daemon.pid());
  const std::string path = socket_path();
  ChildProcess idler;
  ASSERT_TRUE(idler.start_holding([&] {
    for (int c = 0; c < 140; ++c) (void)raw_connect(path, true);
  }));
  Bytes reply;
  int good = 0;
  for (int i = 0; i < 20; ++i) good += get(&reply) == 0 ? 1 : 0;
  EXPECT_EQ(good, 20);
  p::xport_reset();
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds0; }))
      << "now:\n"
      << fd_targets(daemon.pid()) << "at the start:\n"
      << fds_at_start;
  EXPECT_NE(daemon.log().find("the limit for one process"), std::string::npos) << daemon.log();
  // Our own pooled connections went the same way: the next get reconnects.
  ASSERT_EQ(get(&reply), 0);
  std::this_thread::sleep_for(700ms);
  EXPECT_EQ(get(&reply), 0);
  EXPECT_EQ(daemon.stop(), 0);
}

// Sixteen long-running processes whose pools are full of idle connections
// (16 each: more than the daemon's 128 slots) lock nobody out: at the limit
// the longest-idle connection makes room, so every process filled its pool
// and a newcomer with work is served at once; the daemon holds no more than
// its limit.
TEST_F(SocketLimitsTest, IdlePoolsOfManyProcessesLeaveRoomForANewcomer) {
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const size_t fds0 = fd_count(daemon.pid());
  // Each process asks once on each of its sixteen connections (raw, as a
  // pool of sixteen is left after sixteen exchanges at once), then keeps
  // them idle. Processes of one thread each: sanitizers do not follow
  // threads started after a fork.
  const std::string path = socket_path();
  std::vector<std::unique_ptr<ChildProcess>> pools;
  for (int i = 0; i < 16; ++i) {
    pools.push_back(std::make_unique<ChildProcess>());
    EXPECT_TRUE(pools.back()->start_holding([path] {
      const Bytes request = intf_get_frame(intf_counter_request(1, 0, {0x1A010001}), 7);
      for (int c = 0; c < 16; ++c) {
        const int fd = raw_connect(path);
        if (fd < 0 ||
            send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()))
          _exit(3);
        uint8_t reply[4096];
        if (recv(fd, reply, sizeof reply, 0) <= 0) _exit(4);  // locked out
      }
    })) << "process "
        << i << " with work was refused";
  }
  // The connections closed for newcomers are shut at once, and their
  // descriptors go as soon as their threads see it.
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds0 + 128 + 2; }))
      << fd_targets(daemon.pid());
  EXPECT_NE(daemon.log().find("closing the longest-idle connections"), std::string::npos) << daemon.log();

  // A newcomer (a fresh transport: no pooled connection of its own).
  ASSERT_TRUE(p::xport_use_socket(dir.path()));
  Bytes reply;
  const auto begin = Clock::now();
  EXPECT_EQ(get(&reply), 0);
  EXPECT_LT(Clock::now() - begin, scaled(std::chrono::milliseconds(500)));
  EXPECT_EQ(daemon.stop(), 0);
}

// A program that has gone quiet holds one connection, not its pool: pooled
// connections unused for 5 s are closed when the next exchange ends.
TEST_F(SocketLimitsTest, PooledConnectionsIdleForSecondsAreClosed) {
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const size_t fds0 = fd_count(daemon.pid());
  ASSERT_EQ(sim::control_set_fault(kHandle, {sim::FaultKind::kDelay, 150, 0, TALLIX_OPC_GET_INTF_COUNTERS}),
            0);
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (uint32_t t = 0; t < 16; ++t)
    threads.emplace_back([&good, t] {
      Bytes reply;
      if (exchange(kHandle + 1 + t, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1A010001}),
                   &reply) == 0)
        ++good;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(good.load(), 16);
  ASSERT_EQ(sim::control_clear_faults(kHandle), 0);
  EXPECT_GE(fd_count(daemon.pid()), fds0 + 8);  // a pool of connections
  std::this_thread::sleep_for(5500ms);
  Bytes reply;
  ASSERT_EQ(get(&reply), 0);
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds0 + 1; })) << fd_targets(daemon.pid());
  EXPECT_EQ(daemon.stop(), 0);
}

// 150 requests whose replies are never collected: the client holds no more
// connections than one process may, the daemon's slots stay free for the
// next get, and no connection with an unread reply serves another request.
TEST_F(SocketLimitsTest, AbandonedRequestsGiveUpTheirConnections) {
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const size_t own0 = fd_count(getpid());
  const XportAddress to{tallix::wire::kServiceNode, 399};
  const Bytes req = intf_counter_request(1, 0, {0x1A010001});
  std::vector<uint32_t> abandoned;
  for (int i = 0; i < 150; ++i) {
    XportMessage sent;
    ASSERT_EQ(xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, req.data(),
                         static_cast<uint32_t>(req.size()), &sent, 0, 0),
              0)
        << i << ": " << std::strerror(errno);
    abandoned.push_back(xport_reply_token_get(&sent));
    xport_drop(kHandle, &sent);
  }
  EXPECT_LE(fd_count(getpid()), own0 + 32);
  // Every ordinary get works, and gets only its own reply.
  for (uint32_t port = 1; port <= 40; ++port) {
    Bytes reply;
    // (A slow build's daemon may still be starting threads for the burst.)
    ASSERT_EQ(get(&reply, intf_counter_request(1, 0, {0x1A010000 | port}), 250), 0) << port;
    ASSERT_EQ(reply.size(), 601u);
    EXPECT_EQ(be32(reply, 53 + 4), 0x1A010000 | port);
  }
  // The oldest abandoned ones were given up; the newest can still be collected.
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = 50;
  XportMessage msg;
  opts.word[3] = abandoned.front();
  EXPECT_NE(xport_recv(kHandle, &msg, &opts), 0);
  EXPECT_EQ(errno, ETIMEDOUT);
  EXPECT_EQ(daemon.stop(), 0);
}

// ---- a peer that sends slowly, a restart, a bad frame, a signal --------------------------

// A fake daemon that answers every request with a reply in ten parts, one
// every 200 ms: the receive ends when its wait of 0.5 s is over.
TEST_F(SocketLimitsTest, TheWaitBoundsAReplyThatComesInSlowParts) {
  const int listener = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  struct sockaddr_un sa {};
  sa.sun_family = AF_UNIX;
  std::strncpy(sa.sun_path, socket_path().c_str(), sizeof sa.sun_path - 1);
  ASSERT_EQ(bind(listener, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  std::thread slow([listener] {
    const int fd = accept(listener, nullptr, nullptr);
    uint8_t in[4096];
    const ssize_t n = recv(fd, in, sizeof in, 0);
    fr::Frame req;
    if (n > 0 && fr::decode(in, static_cast<size_t>(n), &req) == fr::DecodeStatus::kOk) {
      const Bytes part(1000, 0xAB);
      for (int k = 0; k < 10; ++k) {
        fr::Frame r;
        r.kind = fr::Kind::kReply;
        r.src = req.dst;
        r.dst = req.src;
        r.opcode = req.opcode;
        r.token = req.token;
        r.payload = part.data();
        r.payload_len = static_cast<uint32_t>(part.size());
        r.more = k < 9;
        Bytes out;
        fr::encode(r, &out);
        if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) < 0) break;
        std::this_thread::sleep_for(200ms);
      }
    }
    close(fd);
  });
  Bytes reply;
  const auto t0 = Clock::now();
  EXPECT_EQ(get(&reply, intf_counter_request(1, 0, {0x1A010001}), 25), ETIMEDOUT);
  const auto took = Clock::now() - t0;
  EXPECT_LT(took, 1500ms);
  slow.join();
  close(listener);
}

TEST_F(SocketLimitsTest, TheFirstGetAfterARestartSucceeds) {
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  // Eight threads at once leave eight pooled connections behind.
  std::vector<std::thread> threads;
  std::atomic<int> good{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        Bytes reply;
        good += exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1A010001}),
                         &reply) == 0;
      }
    });
  for (auto& th : threads) th.join();
  ASSERT_EQ(good.load(), 80);
  for (int sig : {SIGTERM, SIGKILL}) {
    SCOPED_TRACE(sig == SIGTERM ? "after SIGTERM" : "after SIGKILL");
    if (sig == SIGTERM)
      EXPECT_EQ(daemon.stop(), 0);
    else
      daemon.kill_now();
    ASSERT_TRUE(daemon.start()) << daemon.log();
    Bytes reply;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(get(&reply), 0) << "get " << i + 1 << " after the restart";
  }
}

// A malformed frame ends the connection at once: the sender sees it closed
// well before any timeout, and the daemon keeps serving others.
TEST_F(SocketLimitsTest, AMalformedFrameClosesTheConnectionAtOnce) {
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const Bytes good = intf_get_frame(intf_counter_request(1, 0, {0x1A010001}), 5);
  Bytes bad_magic = good;
  bad_magic[0] ^= 0xFF;
  Bytes bad_length = good;
  bad_length[35] ^= 1;
  for (const Bytes& bad : {bad_magic, bad_length, Bytes(10, 0)}) {
    const int fd = raw_connect(socket_path(), true);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, bad.data(), bad.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bad.size()));
    struct pollfd pfd {
      fd, POLLIN, 0
    };
    ASSERT_EQ(poll(&pfd, 1, 2000), 1) << "not closed";
    uint8_t b;
    EXPECT_EQ(recv(fd, &b, 1, 0), 0);  // the end, not a reply
    close(fd);
  }
  Bytes reply;
  EXPECT_EQ(get(&reply), 0);
}

extern "C" void on_test_signal(int) {}

// A signal during a wait ends the receive with EINTR at once; the exchange
// stays, and receiving again under its token gets the reply.
TEST_F(SocketLimitsTest, ASignalEndsTheWaitAndTheExchangeCanGoOn) {
#if defined(TALLIX_TEST_UNDER_EMULATOR) && defined(__i386__)
  // qemu-i386 loses the thread's errno when the signal ends the poll, and
  // the test aborts there; the s390x emulator and native hosts pass.
  GTEST_SKIP() << "qemu-i386 does not keep errno across the interrupted receive";
#endif
  StatsdProcess daemon(dir.path());
  ASSERT_TRUE(daemon.start()) << daemon.log();
  struct sigaction sa {
  }, old{};
  sa.sa_handler = on_test_signal;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &sa, &old), 0);
  const XportAddress to{tallix::wire::kServiceNode, 399};
  const Bytes req = intf_counter_request(1, 0, {0x1A010002});
  XportMessage sent, msg;
  daemon.pause();
  ASSERT_EQ(xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, req.data(),
                       static_cast<uint32_t>(req.size()), &sent, 0, 0),
            0);
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = 500;  // 10 s
  opts.word[3] = xport_reply_token_get(&sent);
  xport_drop(kHandle, &sent);
  const pthread_t waiter = pthread_self();
  std::thread interrupter([waiter] {
    std::this_thread::sleep_for(200ms);
    pthread_kill(waiter, SIGUSR1);
  });
  const auto t0 = Clock::now();
  EXPECT_NE(xport_recv(kHandle, &msg, &opts), 0);
  EXPECT_EQ(errno, EINTR);
  EXPECT_LT(Clock::now() - t0, 2s);
  interrupter.join();
  daemon.resume();
  ASSERT_EQ(xport_recv(kHandle, &msg, &opts), 0) << std::strerror(errno);
  ASSERT_EQ(xport_payload_len(&msg), 601u);
  const auto* bytes = static_cast<const uint8_t*>(xport_payload_get(&msg));
  EXPECT_EQ(be32(Bytes(bytes, bytes + 601), 53 + 4), 0x1A010002u);
  xport_drop(kHandle, &msg);
  sigaction(SIGUSR1, &old, nullptr);
}

}  // namespace
