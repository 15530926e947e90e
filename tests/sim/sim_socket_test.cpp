// The socket backend of the stand-in transport against the tallix-statsd
// daemon: frames, the run directory, and the clean errors of a daemon that
// is absent, silent, restarted or killed mid-exchange.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "intf_requests.h"
#include "platform/xport_select.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix/client.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/ports.h"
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

namespace {

constexpr uint32_t kHandle = 9;
const Bytes kGet = intf_counter_request(1, 0, {0x1A010001});

// ---- frames --------------------------------------------------------------

Bytes frame_of(fr::Kind kind, const Bytes& payload, uint32_t token = 77) {
  fr::Frame f;
  f.kind = kind;
  f.src = XportAddress{0, 3};
  f.dst = XportAddress{0xFE000000, 399};
  f.opcode = 0x7805;
  f.token = token;
  f.payload = payload.data();
  f.payload_len = static_cast<uint32_t>(payload.size());
  Bytes out;
  EXPECT_TRUE(fr::encode(f, &out));
  return out;
}

TEST(FrameTest, EncodesEveryFieldAndDecodesItBack) {
  Bytes bytes = frame_of(fr::Kind::kRequest, kGet);
  ASSERT_EQ(bytes.size(), fr::kHeaderLen + 45);
  EXPECT_EQ(hex(Bytes(bytes.begin(), bytes.begin() + 36)),
            hex({0x54, 0x58, 0x46, 0x31, 0, 1,    0, 0, 0,    0,    0, 0, 0, 0,  0, 3, 0xFE, 0,
                 0,    0,    0,    0,    1, 0x8F, 0, 0, 0x78, 0x05, 0, 0, 0, 77, 0, 0, 0,    45}));
  fr::Frame f;
  ASSERT_EQ(fr::decode(bytes.data(), bytes.size(), &f), fr::DecodeStatus::kOk);
  EXPECT_EQ(f.src.service, 3u);
  EXPECT_EQ(f.dst.node, 0xFE000000u);
  EXPECT_EQ(f.dst.service, 399u);
  EXPECT_EQ(f.opcode, 0x7805u);
  EXPECT_EQ(f.token, 77u);
  EXPECT_EQ(Bytes(f.payload, f.payload + f.payload_len), kGet);
}

TEST(FrameTest, DecodeRefusesEveryMalformedFrame) {
  const Bytes good = frame_of(fr::Kind::kReply, kGet);
  auto with = [&](size_t off, uint8_t v) {
    Bytes b = good;
    b[off] = v;
    return b;
  };
  const struct {
    const char* what;
    Bytes bytes;
    fr::DecodeStatus status;
  } cases[] = {
      {"empty", {}, fr::DecodeStatus::kShort},
      {"header cut", Bytes(good.begin(), good.begin() + 35), fr::DecodeStatus::kShort},
      {"bad magic", with(3, 0x32), fr::DecodeStatus::kBadMagic},
      {"kind 0", with(5, 0), fr::DecodeStatus::kBadKind},
      {"kind 4", with(5, 4), fr::DecodeStatus::kBadKind},
      {"unknown flag", with(7, 8), fr::DecodeStatus::kBadFlags},
      {"hand-off asked for on a reply", with(7, 4), fr::DecodeStatus::kBadFlags},
      {"continued notice", with(7, 3), fr::DecodeStatus::kBadFlags},
      {"notice of the wrong length", with(7, 2), fr::DecodeStatus::kBadLength},
      {"notice on a request",
       [&] {
         Bytes b = frame_of(fr::Kind::kRequest, Bytes(4, 0));
         b[7] = 2;
         return b;
       }(),
       fr::DecodeStatus::kBadFlags},
      {"continued request",
       [&] {
         Bytes b = frame_of(fr::Kind::kRequest, kGet);
         b[7] = 1;
         return b;
       }(),
       fr::DecodeStatus::kBadFlags},
      {"length over the message", with(35, 46), fr::DecodeStatus::kBadLength},
      {"length under the message", with(35, 44), fr::DecodeStatus::kBadLength},
      {"length near 2^32", with(32, 0xFF), fr::DecodeStatus::kBadLength},
      {"over the frame limit", Bytes(fr::kMaxFrameLen + 1, 0), fr::DecodeStatus::kTooLarge},
  };
  for (const auto& c : cases) {
    fr::Frame f;
    EXPECT_EQ(fr::decode(c.bytes.data(), c.bytes.size(), &f), c.status) << c.what;
  }
  // A request may ask for the hand-off or name its CPU (not both), and only
  // a request.
  uint8_t header[fr::kHeaderLen];
  for (const uint8_t flag : {4, 8}) {
    SCOPED_TRACE(flag);
    Bytes flagged = frame_of(fr::Kind::kRequest, kGet);
    flagged[7] = flag;
    fr::Frame asked;
    ASSERT_EQ(fr::decode(flagged.data(), flagged.size(), &asked), fr::DecodeStatus::kOk);
    EXPECT_EQ(asked.handoff, flag == 4);
    EXPECT_EQ(asked.cpu, flag == 8);
    EXPECT_TRUE(fr::encode_header(asked, header));
    EXPECT_EQ(Bytes(header, header + fr::kHeaderLen),
              Bytes(flagged.begin(), flagged.begin() + fr::kHeaderLen));
    fr::Frame reply = fr::answer_to(asked, fr::Kind::kReply);
    EXPECT_FALSE(reply.handoff || reply.cpu);
    (flag == 4 ? reply.handoff : reply.cpu) = true;
    EXPECT_FALSE(fr::encode_header(reply, header));
    flagged[7] = 12;
    EXPECT_EQ(fr::decode(flagged.data(), flagged.size(), &asked), fr::DecodeStatus::kBadFlags);
    asked.handoff = asked.cpu = true;
    EXPECT_FALSE(fr::encode_header(asked, header));
  }
  Bytes big(fr::kMaxPayloadLen + 1, 0);
  fr::Frame f;
  f.payload = big.data();
  f.payload_len = static_cast<uint32_t>(big.size());
  Bytes out;
  EXPECT_FALSE(fr::encode(f, &out));
  EXPECT_TRUE(out.empty());
}

// ---- the run directory -------------------------------------------------------

TEST(RunDirTest, OnlyAPrivateDirectoryOfThisUserIsAccepted) {
  TempDir d;
  std::string why;
  EXPECT_TRUE(p::xport_check_run_dir(d.path(), &why)) << why;
  const std::string open_dir = d.path() + "/open";
  ASSERT_EQ(mkdir(open_dir.c_str(), 0700), 0);
  chmod(open_dir.c_str(), 0777);
  EXPECT_FALSE(p::xport_check_run_dir(open_dir, &why));
  EXPECT_NE(why.find("writable by group or others"), std::string::npos);
  EXPECT_FALSE(p::xport_use_socket(open_dir));
  const std::string file = d.path() + "/file";
  close(creat(file.c_str(), 0600));
  EXPECT_FALSE(p::xport_check_run_dir(file, &why));
  EXPECT_FALSE(p::xport_check_run_dir(d.path() + "/missing", &why));

  // the default is made on first use, mode 0700, and TALLIX_RUN_DIR overrides it
  const std::string made = d.path() + "/run";
  setenv("TALLIX_RUN_DIR", made.c_str(), 1);
  EXPECT_EQ(p::xport_default_run_dir(), made);
  struct stat st;
  ASSERT_EQ(stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  setenv("TALLIX_RUN_DIR", open_dir.c_str(), 1);
  EXPECT_EQ(p::xport_default_run_dir(), "");
  // the environment selects the socket backend
  setenv("TALLIX_RUN_DIR", made.c_str(), 1);
  setenv("TALLIX_XPORT", "socket", 1);
  EXPECT_NE(p::xport_backend_from_environment(), nullptr);
  setenv("TALLIX_XPORT", "inproc", 1);
  EXPECT_EQ(p::xport_backend_from_environment(), nullptr);
  unsetenv("TALLIX_XPORT");
  unsetenv("TALLIX_RUN_DIR");
  EXPECT_EQ(p::xport_socket_path("/r", 0xFE000000), "/r/node-fe000000.sock");
}

// ---- exchanges with the daemon ----------------------------------------------------

class SocketTest : public ::testing::Test {
 protected:
  SocketTest() : daemon(dir.path()) {
    p::xport_reset();
    // Wait 50 is 100 ms (longer in sanitizer builds, where learning the
    // port table and connecting take more than the 20 ms of the short wait
    // that a call's steps before its request share).
    p::xport_set_wait_unit(tallix::test::scaled(std::chrono::milliseconds(2)));
    EXPECT_TRUE(p::xport_use_socket(dir.path()));
  }
  ~SocketTest() override {
    p::xport_use_inproc();
    p::xport_reset();
  }
  int get(Bytes* reply) { return exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, kGet, reply); }
  TempDir dir;
  StatsdProcess daemon;
};

TEST_F(SocketTest, AbsentDaemonIsRefusedAtOnceAndFoundOnceItStarts) {
  Bytes reply;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(get(&reply), ECONNREFUSED);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(get(&reply), 0);
  EXPECT_EQ(reply.size(), 601u);
}

TEST_F(SocketTest, SilentDaemonTimesOutAndTheConnectionRecovers) {
  ASSERT_TRUE(daemon.start());
  ASSERT_EQ(sim::control_set_fault(kHandle, {sim::FaultKind::kNoReply, 0, 1, 0}), 0);
  Bytes reply;
  EXPECT_EQ(get(&reply), ETIMEDOUT);
  EXPECT_EQ(get(&reply), 0);
  // a reply that comes after the wait is not taken for the next exchange's
  ASSERT_EQ(sim::control_set_fault(kHandle, {sim::FaultKind::kDelay, 300u * tallix::test::kTimeScale, 1, 0}),
            0);
  EXPECT_EQ(get(&reply), ETIMEDOUT);
  EXPECT_EQ(exchange(kHandle, TALLIX_OPC_SET_PORT_RATE, set_rate_request(5, {0x1A010001}), &reply), 0);
  EXPECT_EQ(reply.size(), 16u);
}

TEST_F(SocketTest, RestartedDaemonIsReachedByTheNextExchange) {
  ASSERT_TRUE(daemon.start());
  Bytes reply;
  ASSERT_EQ(get(&reply), 0);  // leaves an idle connection to the first daemon
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_EQ(get(&reply), ECONNREFUSED);
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(get(&reply), 0);
  EXPECT_EQ(reply.size(), 601u);
}

TEST_F(SocketTest, DaemonKilledMidExchangeResetsTheConnection) {
  ASSERT_TRUE(daemon.start());
  ASSERT_EQ(sim::control_set_fault(kHandle, {sim::FaultKind::kDelay, 5000, 1, 0}), 0);
  const XportAddress to{0xFE000000, 399};
  XportMessage sent, msg;
  ASSERT_EQ(xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, kGet.data(), 45, &sent, 0, 0), 0);
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = 5000;  // 10 s: far longer than the test takes
  opts.word[3] = xport_reply_token_get(&sent);
  xport_drop(kHandle, &sent);
  std::thread killer([&] {
    std::this_thread::sleep_for(100ms);
    daemon.kill_now();
  });
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_NE(xport_recv(kHandle, &msg, &opts), 0);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 3s);
  killer.join();
  ASSERT_TRUE(daemon.start());  // a stale socket file does not stop a new daemon
  Bytes reply;
  EXPECT_EQ(get(&reply), 0);
}

TEST_F(SocketTest, ManyThreadsExchangeAtOnce) {
  ASSERT_TRUE(daemon.start());
  p::xport_set_wait_unit(std::chrono::milliseconds(100));
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 40; ++i) {
        const uint32_t port = 1 + (t * 40 + static_cast<uint32_t>(i)) % 48;
        Bytes reply;
        if (exchange(100 + t, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1A010000 | port}),
                     &reply) == 0 &&
            reply.size() == 601 && be32(reply, 53 + 4) == (0x1A010000 | port))
          ++good;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(good.load(), 8 * 40);
}

TEST_F(SocketTest, OversizeRequestsAndUnknownServicesGetCleanErrors) {
  ASSERT_TRUE(daemon.start());
  Bytes reply;
  Bytes huge(fr::kMaxPayloadLen + 1, 0);
  EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, huge, &reply), EMSGSIZE);
  EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, kGet, &reply, 400), ECONNREFUSED);
  // event histories answer at any service number of the node
  EXPECT_EQ(exchange(kHandle, 0x7A02, history_request(541, 2, 0), &reply, 1234), 0);
  EXPECT_EQ(get(&reply), 0);
}

// The buffer of a dropped reply is filled by the next reply on the
// connection: no allocation per call, and no bytes of the earlier reply in
// a later, shorter one.
TEST_F(SocketTest, ReplyBuffersAreKeptAcrossExchanges) {
  ASSERT_TRUE(daemon.start());
  sim::Chassis chassis;
  ASSERT_EQ(sim::control_register_chassis(kHandle, &chassis), 0);
  std::vector<uint32_t> all;
  for (const auto& i : chassis.interfaces) all.push_back(i.if_index);
  ASSERT_GE(all.size(), 2u);
  const XportAddress to{0xFE000000, 399};
  struct Got {
    const void* at;
    Bytes bytes;
  };
  auto ask = [&](const Bytes& request) {
    XportMessage sent, msg;
    EXPECT_EQ(xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, request.data(),
                         static_cast<uint32_t>(request.size()), &sent, 0, 0),
              0);
    XportRecvOptions opts{};
    opts.word[0] = 1;
    opts.word[2] = 500;
    opts.word[3] = xport_reply_token_get(&sent);
    xport_drop(kHandle, &sent);
    Got got{nullptr, {}};
    if (xport_recv(kHandle, &msg, &opts) != 0) {
      ADD_FAILURE() << "receive failed: " << errno;
      return got;
    }
    const auto* payload = static_cast<const uint8_t*>(xport_payload_get(&msg));
    got.at = payload;
    got.bytes.assign(payload, payload + xport_payload_len(&msg));
    xport_drop(kHandle, &msg);
    return got;
  };
  const Got large = ask(intf_counter_request(1, 0, all));
  ASSERT_EQ(large.bytes.size(), 53u + 548u * all.size());
  // Had the dropped buffer been freed, this allocation would most likely
  // take its place; kept, it stays the connection's.
  void* other = std::malloc(large.bytes.size());
  const Got again = ask(intf_counter_request(1, 0, all));
  EXPECT_EQ(again.at, large.at);
  EXPECT_NE(other, large.at);
  std::free(other);
  const Got one = ask(intf_counter_request(1, 0, {all[1]}));
  EXPECT_EQ(one.at, large.at);
  ASSERT_EQ(one.bytes.size(), 601u);
  EXPECT_EQ(be32(one.bytes, 53 + 4), all[1]);
  EXPECT_EQ(be32(one.bytes, 49), 1u);  // the count of this reply, not the last one's
}

// The interface-index stand-in learns the daemon's ports by itself: the
// library's range expansion finds them with no set-up call, and a daemon
// restarted with another chassis is learned again once the lost connection
// has been seen.
TEST_F(SocketTest, InterfaceTableIsLearnedFromTheDaemonAndAgainAfterARestart) {
  p::ifidx_set_ports({});
  ASSERT_TRUE(daemon.start());
  IfidxPort port = {};
  ASSERT_EQ(ifidx_port_by_name("ethernet1/17", &port), 0u);
  EXPECT_EQ(port.if_index, 0x1A010011u);
  EXPECT_EQ(port.speed_bps, 25'000'000'000ull);
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 100u);  // 2 x 48 Ethernet ports, 4 port-channels

  alignas(4) uint8_t one_range[12] = {};
  auto* ranges = reinterpret_cast<IfIndexRangeList*>(one_range);
  ranges->count = 1;
  ranges->range[0] = {0x1A010001, 0x1A010004};
  CounterList* list = nullptr;
  ASSERT_EQ(tallix_get_intf_counters(kHandle, ranges, &list, 0), 0u);
  EXPECT_EQ(be32(Bytes(reinterpret_cast<uint8_t*>(list), reinterpret_cast<uint8_t*>(list) + 4), 0), 4u);
  tallix_lib_free(list);
  // A failed get leaves the pointer as it was: the free below must not see
  // this list again.
  list = nullptr;

  const std::string file = dir.path() + "/small.chassis";
  std::ofstream(file) << "ethernet 3 1-2 100G\n";
  EXPECT_EQ(daemon.stop(), 0);
  StatsdProcess other(dir.path(), true, file);
  ASSERT_TRUE(other.start()) << other.log();
  // The first exchange finds the old connection gone and connects anew; the
  // lookups after it see the new chassis.
  (void)tallix_get_intf_counters(kHandle, ranges, &list, 0);
  tallix_lib_free(list);
  list = nullptr;
  IfidxPort ports[4] = {};
  ASSERT_EQ(ifidx_port_list(ports, 4), 2u);
  EXPECT_STREQ(ports[0].name, "Ethernet3/1");
  EXPECT_EQ(ports[1].speed_bps, 100'000'000'000ull);
  ranges->range[0] = {0x1A030001, 0x1A030002};
  ASSERT_EQ(tallix_get_intf_counters(kHandle, ranges, &list, 0), 0u);
  tallix_lib_free(list);
  EXPECT_EQ(other.stop(), 0);
  p::ifidx_set_ports({});
}

// A program that starts before the daemon (or asks while it is down) finds
// no ports; once the daemon is up, the next lookup asks again and finds them,
// with no counter exchange in between to notice the daemon.
TEST_F(SocketTest, AFailedAskIsAskedAgainOnceTheDaemonIsUp) {
  p::ifidx_set_ports({});
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 0u);  // no daemon yet: refused
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 100u);
  // The same when the ask runs out of time: a transport chosen anew asks
  // at its first lookup, of a daemon that does not answer.
  p::ifidx_set_ports({});
  ASSERT_TRUE(p::xport_use_socket(dir.path()));
  daemon.pause();
  IfidxPort port = {};
  EXPECT_NE(ifidx_port_by_name("Ethernet1/1", &port), 0u);
  // Lookups of the same call (at once after it) do not ask again ...
  daemon.resume();
  EXPECT_NE(ifidx_port_by_name("Ethernet1/1", &port), 0u);
  // ... a later one does.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(ifidx_port_by_name("Ethernet1/1", &port), 0u);
  EXPECT_EQ(port.if_index, 0x1A010001u);
  EXPECT_EQ(daemon.stop(), 0);
  p::ifidx_set_ports({});
}

// Threads whose first lookups come at once all see the learned table, and
// their counter requests all find the ports.
TEST_F(SocketTest, ThreadsLookingUpAtOnceAllSeeTheLearnedTable) {
  p::ifidx_set_ports({});
  // Eight requests at once may take a while where the build is slow
  // (sanitizers): wait up to 5 s, not the fixture's 100 ms.
  p::xport_set_wait_unit(std::chrono::milliseconds(100));
  ASSERT_TRUE(daemon.start());
  constexpr int kThreads = 8;
  std::vector<uint32_t> results(kThreads, 1);  // 1: the port was not found
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&results, t] {
      IfidxPort port = {};
      if (ifidx_port_by_name(t % 2 == 0 ? "Ethernet1/1" : "Ethernet2/48", &port) != 0) return;
      alignas(4) uint8_t one_range[12] = {};
      auto* ranges = reinterpret_cast<IfIndexRangeList*>(one_range);
      ranges->count = 1;
      ranges->range[0] = {port.if_index, port.if_index};
      CounterList* list = nullptr;
      results[static_cast<size_t>(t)] =
          tallix_get_intf_counters(kHandle + 1 + static_cast<uint32_t>(t), ranges, &list, 0);
      tallix_lib_free(list);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(results, std::vector<uint32_t>(kThreads, 0));
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 100u);
  EXPECT_EQ(daemon.stop(), 0);
  p::ifidx_set_ports({});
}

// The reply to a get of the largest chassis passes a frame: it comes in
// several frames and is joined into one reply.
TEST_F(SocketTest, LargestChassisIsQueriedInOneExchange) {
  const std::string file = dir.path() + "/big.chassis";
  {
    std::ofstream f(file);
    for (int slot = 1; slot <= 4; ++slot) f << "ethernet " << slot << " 1-4000 25G\n";
  }
  StatsdProcess big(dir.path(), true, file);
  ASSERT_TRUE(big.start()) << big.log();
  sim::Chassis chassis;
  // The table of 16,000 interfaces takes a while to send where the daemon is
  // slow (sanitizers, an emulated host): 5 s for it, then the fixture's unit.
  p::xport_set_wait_unit(std::chrono::milliseconds(100));
  ASSERT_EQ(sim::control_register_chassis(kHandle, &chassis), 0);
  p::xport_set_wait_unit(std::chrono::milliseconds(2));
  ASSERT_EQ(chassis.interfaces.size(), sim::kMaxInterfaces);
  std::vector<uint32_t> all;
  for (const auto& i : chassis.interfaces) all.push_back(i.if_index);
  Bytes reply;
  // 16,000 records take a while to build where the build is slow (sanitizers):
  // wait up to 5 s, not the fixture's 100 ms.
  constexpr uint32_t kLongWait = 2500;
  ASSERT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, all), &reply, 399,
                     kLongWait),
            0);
  static_assert(53u + 548u * sim::kMaxInterfaces > fr::kMaxPayloadLen);
  ASSERT_EQ(reply.size(), 53u + 548u * sim::kMaxInterfaces);
  for (size_t k = 0; k < sim::kMaxInterfaces; k += 997)  // records on both sides of every frame boundary
    EXPECT_EQ(be32(reply, 53 + 548 * k + 4), all[k]) << k;
  EXPECT_EQ(be32(reply, 53 + 548 * (sim::kMaxInterfaces - 1) + 4), 0x1A040FA0u);  // Ethernet4/4000
  uint32_t status = 1;
  ASSERT_EQ(exchange(kHandle, 0x7A01, dump_request({3, 0, 0}, "tallix_debug_eng_print_all"), &reply, 399,
                     kLongWait),
            0);
  EXPECT_NE(reply_text(reply, &status).find("Ethernet1/1"),
            std::string::npos);  // the text is cut before the end
  EXPECT_EQ(big.stop(), 0);
}

TEST_F(SocketTest, DaemonStopsCleanlyOnSigtermAndSigint) {
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(daemon.stop(), 0);
  EXPECT_NE(daemon.log().find("stopping on SIGTERM"), std::string::npos) << daemon.log();
  EXPECT_NE(access(p::xport_socket_path(dir.path(), 0xFE000000).c_str(), F_OK), 0);  // socket removed
  ASSERT_TRUE(daemon.start());
  EXPECT_EQ(daemon.stop(SIGINT), 0);
  EXPECT_NE(daemon.log().find("stopping on SIGINT"), std::string::npos);
  // a second daemon on a live socket refuses to start
  ASSERT_TRUE(daemon.start());
  StatsdProcess second(dir.path());
  (void)second.start();
  EXPECT_EQ(second.wait_exit(), 1);
  EXPECT_NE(daemon.log().find("another daemon is listening"), std::string::npos) << daemon.log();
  Bytes reply;
  EXPECT_EQ(get(&reply), 0);  // the first one still serves
}

}  // namespace
