// Replies through a connection's shared memfd region: the same replies as
// in frames whichever side declines it, a daemon that takes only a sound
// region and still serves hostile offers, a lying daemon refused with
// EPROTO, a reply the library holds kept apart from later writes of the
// region, and a daemon killed while it writes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "eventually.h"
#include "intf_requests.h"
#include "memory_probe.h"
#include "platform/xport_shm.h"
#include "process_watch.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix/client.h"
#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_platform/xport_spin.h"
#include "tallix_sim/control.h"
#include "time_scale.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace fr = tallix::platform::frame;
namespace sim = tallix::sim;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kHandle = 13;
// A 32-bit client offers no region (no room to map one per connection).
constexpr bool kClientOffers = sizeof(void*) >= 8;
// qemu-user takes madvise(MADV_REMOVE) without freeing anything.
#ifdef TALLIX_TEST_UNDER_EMULATOR
constexpr bool kPagesCanBeFreed = false;
#else
constexpr bool kPagesCanBeFreed = true;
#endif

// Whether this process maps a reply region now.
bool region_mapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);)
    if (line.find("memfd:tallix-replies") != std::string::npos) return true;
  return false;
}

void expect_records(const Bytes& reply, const std::vector<uint32_t>& ports) {
  ASSERT_EQ(reply.size(), 53u + 548u * ports.size());
  EXPECT_EQ(be32(reply, 49), ports.size());
  for (size_t k = 0; k < ports.size(); ++k) EXPECT_EQ(be32(reply, 53 + 548 * k + 4), ports[k]) << k;
}

class SharedReplyTest : public ::testing::Test {
 protected:
  SharedReplyTest() : daemon(dir.path()) { use_socket(); }
  ~SharedReplyTest() override {
    p::xport_use_inproc();
    p::xport_reset();
    unsetenv("TALLIX_XPORT_SHM");
  }
  void use_socket() {
    p::xport_reset();
    // Wait 50 is 100 ms (more in sanitizer builds, where the daemon's
    // answer of a 12,000-port chassis can take longer than that).
    p::xport_set_wait_unit(tallix::test::scaled(std::chrono::milliseconds(2)));
    EXPECT_TRUE(p::xport_use_socket(dir.path()));
  }
  std::vector<uint32_t> ports() {
    sim::Chassis chassis;
    EXPECT_EQ(sim::control_register_chassis(kHandle, &chassis), 0);
    std::vector<uint32_t> all;
    for (const auto& i : chassis.interfaces) all.push_back(i.if_index);
    return all;
  }
  int get(const std::vector<uint32_t>& which, Bytes* reply) {
    return exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, which), reply, 399,
                    1000);
  }
  // A get whose reply message is kept (lent from the region) until the test
  // drops it: 0, or the errno of the send or receive.
  int hold(const std::vector<uint32_t>& which, XportMessage* msg) {
    const XportAddress to{0xFE000000, 399};
    const Bytes request = intf_counter_request(1, 0, which);
    XportMessage sent;
    if (xport_send(kHandle, &to, TALLIX_OPC_GET_INTF_COUNTERS, request.data(),
                   static_cast<uint32_t>(request.size()), &sent, 0, 0) != 0)
      return errno;
    XportRecvOptions opts{};
    opts.word[0] = 1;
    opts.word[2] = 1000;
    opts.word[3] = xport_reply_token_get(&sent);
    xport_drop(kHandle, &sent);
    return xport_recv(kHandle, msg, &opts) == 0 ? 0 : errno;
  }
  static Bytes bytes_of(XportMessage* msg) {
    const auto* at = static_cast<const uint8_t*>(xport_payload_get(msg));
    return Bytes(at, at + xport_payload_len(msg));
  }
  // The daemon's idle release run now (SIGUSR1): on how many connections
  // waiting for a request it freed the reply pages and kept them (a client
  // marks it reads), from its log line; -1, -1 when none came within 10 s.
  struct Swept {
    int freed = -1, kept = -1;
  };
  // The connection that sent a reply waits for the next request (once its
  // thread is back there), and two idle releases in a row keep its pages.
  bool kept_through_two_sweeps() {
    return eventually([&] { return sweep().kept == 1; }) && sweep().kept == 1;
  }
  Swept sweep() {
    auto lines = [this] {
      const std::string log = daemon.log();
      std::vector<std::string> found;
      for (size_t at = log.find("idle reply pages: "); at != std::string::npos;
           at = log.find("idle reply pages: ", at + 1))
        found.push_back(log.substr(at + 18, log.find('\n', at) - at - 18));
      return found;
    };
    const size_t before = lines().size();
    kill(daemon.pid(), SIGUSR1);
    Swept got;
    if (eventually([&] { return lines().size() > before; }))
      (void)std::sscanf(lines()[before].c_str(), "freed on %d, kept on %d", &got.freed, &got.kept);
    return got;
  }
  TempDir dir;
  StatsdProcess daemon;
};

// Whichever side declines the region, the replies are the same; only when
// both take it is the region mapped.
TEST_F(SharedReplyTest, RepliesAreTheSameThroughTheRegionAndInFrames) {
  const struct {
    const char* what;
    bool client_offers;
    bool daemon_takes;
  } cases[] = {
      {"both take the region", true, true},
      {"the client offers none", false, true},
      {"the daemon takes none", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.client_offers)
      unsetenv("TALLIX_XPORT_SHM");
    else
      setenv("TALLIX_XPORT_SHM", "off", 1);
    daemon.set_extra_args(c.daemon_takes ? std::vector<std::string>{}
                                         : std::vector<std::string>{"--frames-only"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    use_socket();
    const std::vector<uint32_t> all = ports();
    ASSERT_GE(all.size(), 2u);
    Bytes reply;
    for (int round = 0; round < 2; ++round) {  // the second on the pooled connection
      ASSERT_EQ(get(all, &reply), 0);
      expect_records(reply, all);
      // a shorter reply after a longer one carries nothing of it
      ASSERT_EQ(get({all[1]}, &reply), 0);
      expect_records(reply, {all[1]});
    }
    EXPECT_EQ(region_mapped(), kClientOffers && c.client_offers && c.daemon_takes);
    p::xport_reset();
    EXPECT_FALSE(region_mapped());  // a region lives and goes with its connection
    EXPECT_EQ(daemon.stop(), 0);
  }
}

// A client that spins for its replies takes them from the region's hand-off
// when they come within its budget, and from the notice otherwise; either
// way the replies are whole, also when the daemon does not spin itself, and
// a refusal (an error frame) still comes through.
TEST_F(SharedReplyTest, RepliesHandedOffOrNoticedAreTheSame) {
  if (!kClientOffers) GTEST_SKIP() << "a 32-bit client offers no region";
  const struct {
    const char* what;
    int client_us;
    const char* daemon_us;
  } cases[] = {
      {"both spin long", 5000, "5000"},
      {"the client spins, the daemon sleeps", 5000, "0"},
      {"the client gives up at once", 1, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    daemon.set_extra_args({"--spin-us", c.daemon_us});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    use_socket();
    p::xport_set_spin_budget(std::chrono::microseconds(c.client_us));
    const std::vector<uint32_t> all = ports();
    ASSERT_GE(all.size(), 2u);
    Bytes reply;
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(get(all, &reply), 0);
      expect_records(reply, all);
      ASSERT_EQ(get({all[1]}, &reply), 0);
      expect_records(reply, {all[1]});
    }
    // a service the daemon does not serve: refused, and the connection goes on
    EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {all[0]}), &reply,
                       398, 1000),
              ECONNREFUSED);
    ASSERT_EQ(get({all[0]}, &reply), 0);
    expect_records(reply, {all[0]});
    p::xport_set_spin_budget(std::chrono::microseconds(0));
    EXPECT_EQ(daemon.stop(), 0);
  }
}

// ---- a raw client's offers ----------------------------------------------------

// Sends an offer of `region` (-1: a bare offer frame with no descriptor).
void offer(int fd, int region, uint32_t token) {
  if (region >= 0) {
    ASSERT_EQ(p::xport_send_region_offer(fd, region, token), 0);
    return;
  }
  fr::Frame f;
  f.kind = fr::Kind::kRequest;
  f.dst = XportAddress{0, fr::kRegionService};
  f.opcode = fr::kOpcOfferRegion;
  f.token = token;
  Bytes out;
  ASSERT_TRUE(fr::encode(f, &out));
  ASSERT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
}

void send_get(int fd, const std::vector<uint32_t>& which, uint32_t token) {
  const Bytes out = intf_get_frame(intf_counter_request(1, 0, which), token);
  ASSERT_FALSE(out.empty());
  ASSERT_EQ(send(fd, out.data(), out.size(), MSG_NOSIGNAL), static_cast<ssize_t>(out.size()));
}

// The next frame on `fd`, with its bytes in *bytes.
fr::Frame next_frame(int fd, Bytes* bytes) {
  bytes->assign(fr::kMaxFrameLen, 0);
  const ssize_t n = recv(fd, bytes->data(), bytes->size(), 0);
  fr::Frame f;
  f.token = 0;
  if (n <= 0) {
    ADD_FAILURE() << "no frame: " << n << " " << std::strerror(errno);
    return f;
  }
  bytes->resize(static_cast<size_t>(n));
  EXPECT_EQ(fr::decode(bytes->data(), bytes->size(), &f), fr::DecodeStatus::kOk);
  return f;
}

// A memfd of `size` bytes with `seals` added.
int memfd(size_t size, int seals) {
  const int fd = memfd_create("test-region", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
  if (seals != 0) {
    EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
  }
  return fd;
}

// Every unsound offer is answered with its errno and the connection goes on
// in frames; a sound one is taken, and then replies that fit come as
// notices, those that do not in frames. None of it costs the daemon a
// descriptor once the connections are gone.
TEST_F(SharedReplyTest, DaemonTakesOnlyASoundRegionAndServesEveryOfferer) {
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  const size_t fds0 = fd_count(daemon.pid());
  const std::string fds_at_start = fd_targets(daemon.pid());
  int pipe_fds[2];
  ASSERT_EQ(pipe2(pipe_fds, O_CLOEXEC), 0);
  const int writable = memfd(1 << 20, F_SEAL_SHRINK);
  const int read_only = open(("/proc/self/fd/" + std::to_string(writable)).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(read_only, 0);
  const struct {
    const char* what;
    int region;
    uint32_t err;
  } refused[] = {
      {"no descriptor", -1, EBADF},
      {"a pipe", pipe_fds[0], EINVAL},
      {"not sealed against shrinking", memfd(1 << 20, 0), EACCES},
      {"sealed against writes", memfd(1 << 20, F_SEAL_SHRINK | F_SEAL_WRITE), EINVAL},
      {"larger than the reply cap", memfd(fr::kMaxReplyLen + 4096, F_SEAL_SHRINK), EMSGSIZE},
      {"empty", memfd(0, F_SEAL_SHRINK), EMSGSIZE},
      {"opened read-only", read_only, EINVAL},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.what);
    const int fd = raw_connect(daemon.run_dir() + "/node-fe000000.sock");
    ASSERT_GE(fd, 0);
    offer(fd, c.region, 41);
    send_get(fd, {all[0]}, 42);
    Bytes bytes;
    fr::Frame f = next_frame(fd, &bytes);
    EXPECT_EQ(f.token, 41u);
    EXPECT_EQ(f.kind, fr::Kind::kError);
    if (f.kind == fr::Kind::kError) {
      EXPECT_EQ(fr::error_of(f), static_cast<int>(c.err));
    }
    f = next_frame(fd, &bytes);
    EXPECT_EQ(f.token, 42u);
    EXPECT_FALSE(f.shared);
    EXPECT_EQ(f.payload_len, 601u);
    close(fd);
    if (c.region >= 0) close(c.region);
  }
  close(pipe_fds[1]);
  close(writable);

  // A sound region, smaller than the largest reply.
  const int fd = raw_connect(daemon.run_dir() + "/node-fe000000.sock");
  ASSERT_GE(fd, 0);
  const size_t size = 4096;
  const int region = memfd(size, F_SEAL_SHRINK);
  offer(fd, region, 51);
  Bytes bytes;
  fr::Frame f = next_frame(fd, &bytes);
  EXPECT_EQ(f.token, 51u);
  EXPECT_EQ(f.kind, fr::Kind::kReply);
  EXPECT_EQ(f.payload_len, 0u);
  void* map = mmap(nullptr, size, PROT_READ, MAP_SHARED, region, 0);
  ASSERT_NE(map, MAP_FAILED);
  const auto* at = static_cast<const uint8_t*>(map) + fr::kRegionReplyOffset;
  send_get(fd, {all[2]}, 52);
  f = next_frame(fd, &bytes);
  EXPECT_EQ(f.token, 52u);
  ASSERT_TRUE(f.shared);
  ASSERT_EQ(fr::notice_length(f), 601u);
  expect_records(Bytes(at, at + 601), {all[2]});
  // a second offer on the connection is refused; the first region stays
  const int second = memfd(1 << 20, F_SEAL_SHRINK);
  offer(fd, second, 53);
  close(second);
  f = next_frame(fd, &bytes);
  EXPECT_EQ(f.kind, fr::Kind::kError);
  EXPECT_EQ(fr::error_of(f), EEXIST);
  // longer than the region: in frames, announced by an empty first part
  send_get(fd, all, 54);
  f = next_frame(fd, &bytes);
  EXPECT_TRUE(f.more);
  EXPECT_EQ(f.payload_len, 0u);
  size_t got = 0;
  do {
    f = next_frame(fd, &bytes);
    EXPECT_FALSE(f.shared);
    got += f.payload_len;
  } while (f.more);
  EXPECT_EQ(got, 53u + 548u * all.size());
  send_get(fd, {all[3]}, 55);
  f = next_frame(fd, &bytes);
  ASSERT_TRUE(f.shared);
  expect_records(Bytes(at, at + fr::notice_length(f)), {all[3]});
  munmap(map, size);
  close(region);
  close(fd);
  EXPECT_TRUE(eventually([&] { return fd_count(daemon.pid()) <= fds0; }))
      << "now:\n"
      << fd_targets(daemon.pid()) << "at the start:\n"
      << fds_at_start;
  // and it serves a library client as before
  Bytes reply;
  ASSERT_EQ(get(all, &reply), 0);
  expect_records(reply, all);
}

// The pages a reply took in the region are the daemon's to pay for, even
// though the client holds the file: freed once the client stops asking for
// the send timeout, and when the connection ends.
TEST_F(SharedReplyTest, RegionPagesAreFreedWhenTheClientStopsAskingOrLeaves) {
  daemon.set_extra_args({"--send-timeout", "1"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  auto allocated = [](int region) {
    struct stat st;
    return fstat(region, &st) == 0 ? static_cast<size_t>(st.st_blocks) * 512 : SIZE_MAX;
  };
  for (const bool leave : {false, true}) {
    SCOPED_TRACE(leave ? "the client leaves" : "the client stops asking");
    const int fd = raw_connect(daemon.run_dir() + "/node-fe000000.sock");
    ASSERT_GE(fd, 0);
    const int region = memfd(4 << 20, F_SEAL_SHRINK);
    offer(fd, region, 61);
    send_get(fd, all, 62);
    Bytes bytes;
    EXPECT_EQ(next_frame(fd, &bytes).kind, fr::Kind::kReply);  // the offer taken
    const fr::Frame f = next_frame(fd, &bytes);
    ASSERT_TRUE(f.shared);
    EXPECT_GE(allocated(region), fr::notice_length(f));
    if (leave) close(fd);
    if (kPagesCanBeFreed) {
      EXPECT_TRUE(eventually([&] { return allocated(region) == 0; })) << allocated(region);
    } else if (!leave) {
      // No pages to watch go: the release the send timeout makes, run now.
      EXPECT_TRUE(eventually([&] { return sweep().freed >= 1; })) << daemon.log();
    }
    if (!leave) {
      // and the next reply is written again in full
      send_get(fd, all, 63);
      const fr::Frame again = next_frame(fd, &bytes);
      ASSERT_TRUE(again.shared);
      void* map = mmap(nullptr, 4 << 20, PROT_READ, MAP_SHARED, region, 0);
      ASSERT_NE(map, MAP_FAILED);
      const auto* at = static_cast<const uint8_t*>(map) + fr::kRegionReplyOffset;
      expect_records(Bytes(at, at + fr::notice_length(again)), all);
      munmap(map, 4 << 20);
      close(fd);
    }
    close(region);
  }
}

// A client that marks it may still be reading keeps the reply's pages past
// the send timeout; once it clears the mark they are freed.
TEST_F(SharedReplyTest, RegionPagesAreKeptWhileTheClientMarksItReads) {
  if (!kPagesCanBeFreed) GTEST_SKIP() << "madvise frees no shared pages under the emulator";
  // The idle release is run on demand: no timeout of its own comes between.
  daemon.set_extra_args({"--send-timeout", "600"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  const size_t size = 4 << 20;
  const int region = memfd(size, F_SEAL_SHRINK);
  void* map = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, region, 0);
  ASSERT_NE(map, MAP_FAILED);
  auto* mark = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(map) + fr::region_mark_offset(size));
  std::atomic_ref<uint32_t>(*mark).store(1);
  auto allocated = [region] {
    struct stat st;
    return fstat(region, &st) == 0 ? static_cast<size_t>(st.st_blocks) * 512 : SIZE_MAX;
  };
  const int fd = raw_connect(daemon.run_dir() + "/node-fe000000.sock");
  ASSERT_GE(fd, 0);
  offer(fd, region, 71);
  send_get(fd, all, 72);
  Bytes bytes;
  EXPECT_EQ(next_frame(fd, &bytes).kind, fr::Kind::kReply);  // the offer taken
  const fr::Frame f = next_frame(fd, &bytes);
  ASSERT_TRUE(f.shared);
  const uint8_t* at = static_cast<uint8_t*>(map) + fr::kRegionReplyOffset;
  const Bytes seen(at, at + fr::notice_length(f));
  expect_records(seen, all);
  // Twice, as two send timeouts without a request would.
  EXPECT_TRUE(kept_through_two_sweeps()) << daemon.log();
  EXPECT_EQ(Bytes(at, at + seen.size()), seen);
  EXPECT_GE(allocated(), seen.size());
  std::atomic_ref<uint32_t>(*mark).store(0);
  const Swept after = sweep();
  EXPECT_EQ(after.kept, 0) << daemon.log();
  EXPECT_GE(after.freed, 1) << daemon.log();
  // all but the mark's own page
  EXPECT_LE(allocated(), 4096u);
  munmap(map, size);
  close(region);
  close(fd);
}

// ---- a lying daemon -----------------------------------------------------------

// A fake daemon on the socket: it takes the client's offer (or refuses it),
// then answers the request with a notice of `length`, after writing `fill`
// at the region's start. Once told, it writes over the region again.
class FakeDaemon {
 public:
  FakeDaemon(const std::string& path, bool take, uint32_t length, Bytes fill) {
    listener_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    struct sockaddr_un sa {};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, path.c_str(), sizeof sa.sun_path - 1);
    EXPECT_EQ(bind(listener_, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_EQ(listen(listener_, 4), 0);
    thread_ = std::thread([this, take, length, fill, overwrite = overwrite_.get_future()]() mutable {
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      uint8_t in[4096];
      alignas(struct cmsghdr) char control[CMSG_SPACE(sizeof(int))];
      struct iovec iov {
        in, sizeof in
      };
      struct msghdr msg {};
      msg.msg_iov = &iov;
      msg.msg_iovlen = 1;
      msg.msg_control = control;
      msg.msg_controllen = sizeof control;
      fr::Frame f, offered;
      const ssize_t m = recvmsg(fd, &msg, 0);
      if (m <= 0 || CMSG_FIRSTHDR(&msg) == nullptr) return (void)close(fd);
      fr::decode(in, static_cast<size_t>(m), &offered);
      int region;
      std::memcpy(&region, CMSG_DATA(CMSG_FIRSTHDR(&msg)), sizeof region);
      Bytes out;
      const ssize_t n = recv(fd, in, sizeof in, 0);  // the request
      fr::decode(in, static_cast<size_t>(n), &f);
      fr::Frame answer;
      answer.kind = take ? fr::Kind::kReply : fr::Kind::kError;
      const uint8_t refused[4] = {0, 0, 0, EACCES};
      answer.payload = take ? nullptr : refused;
      answer.payload_len = take ? 0 : 4;
      answer.token = offered.token;
      fr::encode(answer, &out);
      send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      void* map = mmap(nullptr, fr::kMaxReplyLen, PROT_READ | PROT_WRITE, MAP_SHARED, region, 0);
      if (map != MAP_FAILED && !fill.empty()) std::memcpy(map, fill.data(), fill.size());
      uint8_t notice[fr::kHeaderLen + fr::kNoticeLen];
      fr::encode_notice(f, length, notice);
      send(fd, notice, sizeof notice, MSG_NOSIGNAL);
      if (overwrite.wait_for(5s) == std::future_status::ready && map != MAP_FAILED)
        std::memset(map, 0xEE, fill.size());
      if (map != MAP_FAILED) munmap(map, fr::kMaxReplyLen);
      close(region);
      char b;
      (void)recv(fd, &b, 1, 0);  // until the client closes
      close(fd);
    });
  }
  void overwrite() { overwrite_.set_value(); }
  ~FakeDaemon() {
    try {
      overwrite_.set_value();
    } catch (const std::future_error&) {
    }
    thread_.join();
    close(listener_);
  }

 private:
  int listener_ = -1;
  std::promise<void> overwrite_;
  std::thread thread_;
};

TEST_F(SharedReplyTest, ANoticeTheRegionDoesNotBackIsAProtocolError) {
  if (!kClientOffers) GTEST_SKIP() << "a 32-bit client offers no region";
  const struct {
    const char* what;
    bool take;
    uint32_t length;
  } cases[] = {
      {"longer than the region", true, static_cast<uint32_t>(fr::kMaxReplyLen + 1)},
      {"longest that can be", true, 0xFFFFFFFFu},
      {"on a connection whose offer was refused", false, 16},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    use_socket();
    FakeDaemon fake(dir.path() + "/node-fe000000.sock", c.take, c.length, Bytes(16, 1));
    Bytes reply;
    EXPECT_EQ(get({0x1A010001}, &reply), EPROTO);
    p::xport_reset();
    unlink((dir.path() + "/node-fe000000.sock").c_str());
  }
}

// A received message whose payload lies in the region keeps its connection
// until it is dropped: the exchanges meanwhile (on this thread and others)
// go over other connections, so the held bytes never change; messages are
// dropped in any order, each connection then serving again from the pool.
TEST_F(SharedReplyTest, AHeldReplyKeepsItsConnectionAndNeverChanges) {
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  ASSERT_GE(all.size(), 4u);
  const std::vector<std::vector<uint32_t>> asked = {all, {all[1]}, {all[2], all[3]}};
  const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  for (const auto& order : orders) {
    SCOPED_TRACE("dropped in order " + std::to_string(order[0]) + std::to_string(order[1]) +
                 std::to_string(order[2]));
    Bytes reply;
    ASSERT_EQ(get(all, &reply), 0);  // a pooled connection for the first one held
    XportMessage held[3];
    std::vector<Bytes> seen(3);
    for (size_t i = 0; i < 3; ++i) {
      ASSERT_EQ(hold(asked[i], &held[i]), 0) << i;
      seen[i] = bytes_of(&held[i]);
      expect_records(seen[i], asked[i]);
    }
    // While they are held, other threads' gets write other regions.
    std::vector<std::thread> pollers;
    std::atomic<int> bad{0};
    for (int t = 0; t < 3; ++t)
      pollers.emplace_back([&, t] {
        for (int round = 0; round < 20; ++round) {
          Bytes r;
          const std::vector<uint32_t>& which = asked[static_cast<size_t>((t + round) % 3)];
          if (get(which, &r) != 0 || r.size() != 53u + 548u * which.size()) ++bad;
        }
      });
    for (auto& t : pollers) t.join();
    EXPECT_EQ(bad, 0);
    for (size_t k = 0; k < order.size(); ++k) {
      for (size_t i = 0; i < 3; ++i) {
        bool dropped = false;
        for (size_t j = 0; j < k; ++j) dropped |= order[j] == i;
        if (!dropped) {
          EXPECT_EQ(bytes_of(&held[i]), seen[i]) << i;
        }
      }
      EXPECT_EQ(xport_drop(kHandle, &held[order[k]]), 0);
      // the connection it freed serves the next get
      ASSERT_EQ(get(asked[order[k]], &reply), 0);
      expect_records(reply, asked[order[k]]);
    }
    EXPECT_EQ(p::xport_undropped_messages(), 0u);
  }
}

// The transport's fault plan cuts or withholds a lent reply as any other,
// and a reply held while its daemon is killed stays whole; either way the
// connection is given back or closed, never left lent.
TEST_F(SharedReplyTest, FaultsAndADaemonKilledLeaveALentReplyWholeAndItsConnectionFree) {
  if (!kClientOffers) GTEST_SKIP() << "a 32-bit client offers no region";
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  const Bytes request = intf_counter_request(1, 0, all);
  Bytes reply;
  ASSERT_EQ(get(all, &reply), 0);
  const size_t fds = fd_count(getpid());  // the pooled connection among them

  p::xport_truncate_replies(1, 100);
  ASSERT_EQ(get(all, &reply), 0);
  EXPECT_EQ(reply.size(), 100u);
  EXPECT_EQ(be32(reply, 0), 3u);  // the reply's own first bytes
  // withheld: the wait runs out and the reply that came is let go
  p::xport_withhold_replies(1);
  EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, request, &reply, 399, 25), ETIMEDOUT);
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(get(all, &reply), 0);
    expect_records(reply, all);
  }
  EXPECT_EQ(fd_count(getpid()), fds);  // the same pooled connection each time

  XportMessage msg;
  ASSERT_EQ(hold(all, &msg), 0);
  const auto* payload = static_cast<const uint8_t*>(xport_payload_get(&msg));
  const Bytes seen = bytes_of(&msg);
  daemon.kill_now();
  EXPECT_EQ(Bytes(payload, payload + seen.size()), seen);
  EXPECT_EQ(xport_drop(kHandle, &msg), 0);
  ASSERT_TRUE(daemon.start()) << daemon.log();
  EXPECT_TRUE(eventually([&] { return get(all, &reply) == 0; }));
  expect_records(reply, all);
}

// A reply held past the daemon's send timeout keeps its pages: the daemon
// frees them only once the client no longer reads it.
TEST_F(SharedReplyTest, AHeldReplyOutlastsTheDaemonsIdleRelease) {
  if (!kClientOffers) GTEST_SKIP() << "a 32-bit client offers no region";
  daemon.set_extra_args({"--send-timeout", "600"});
  ASSERT_TRUE(daemon.start()) << daemon.log();
  const std::vector<uint32_t> all = ports();
  XportMessage msg;
  ASSERT_EQ(hold(all, &msg), 0);
  const auto* payload = static_cast<const uint8_t*>(xport_payload_get(&msg));
  const Bytes seen = bytes_of(&msg);
  expect_records(seen, all);
  // The idle release twice, as two send timeouts without a request: the
  // held reply's connection keeps its pages.
  EXPECT_TRUE(kept_through_two_sweeps()) << daemon.log();
  EXPECT_EQ(Bytes(payload, payload + seen.size()), seen);
  EXPECT_EQ(xport_drop(kHandle, &msg), 0);
  Bytes reply;
  ASSERT_EQ(get(all, &reply), 0);
  expect_records(reply, all);
}

// Threads poll a chassis of 2,000 ports (1.1 MB replies, so that writing
// the region is a good part of each exchange) while the daemon is killed
// again and again: every get ends with the whole reply or a clean error, and
// a get after the last restart works.
TEST_F(SharedReplyTest, DaemonKilledWhileWritingTheRegion) {
  const std::string file = dir.path() + "/big.chassis";
  {
    std::ofstream f(file);
    for (int slot = 1; slot <= 2; ++slot) f << "ethernet " << slot << " 1-1000 25G\n";
  }
  StatsdProcess big(dir.path(), true, file);
  ASSERT_TRUE(big.start()) << big.log();
  const std::vector<uint32_t> all = ports();
  std::atomic<bool> stop{false};
  std::atomic<int> good{0}, bad{0};
  std::vector<std::thread> pollers;
  for (int t = 0; t < 4; ++t)
    pollers.emplace_back([&] {
      const auto end = std::chrono::steady_clock::now() + 60s;
      while (!stop && std::chrono::steady_clock::now() < end) {
        Bytes reply;
        const int rc = get(all, &reply);
        if (rc == 0 && reply.size() == 53u + 548u * all.size() && be32(reply, 53 + 4) == all[0]) {
          ++good;
        } else {
          if (rc != ECONNRESET && rc != ECONNREFUSED && rc != EAGAIN) ++bad;
          std::this_thread::sleep_for(1ms);
        }
      }
    });
  for (int round = 0; round < 5; ++round) {
    const int before = good;
    EXPECT_TRUE(eventually([&] { return good > before + 5; }));
    big.kill_now();
    ASSERT_TRUE(big.start()) << big.log();
  }
  stop = true;
  for (auto& t : pollers) t.join();
  EXPECT_EQ(bad, 0);
  Bytes reply;
  ASSERT_EQ(get(all, &reply), 0);
  expect_records(reply, all);
}

}  // namespace

// What a client can make the daemon hold through its regions, whatever it
// does with them, measured as the shared memory charged to the daemon's
// memory cgroup. First the
// cycle of a client that offers a fresh region, sets its mark, asks a large
// get, closes the connection and keeps the memfd, a hundred times: the
// pages go with each connection. Then 31 connections at once, each with its
// mark set and a reply of 6.6 MB in its region: the daemon writes no more
// than its cap for one client into regions (the rest go out in frames).
// When the client lets everything go the daemon's memory is back where it
// started.
TEST_F(SharedReplyTest, RegionMemoryOfOneClientStaysUnderItsCap) {
  if (!kPagesCanBeFreed) GTEST_SKIP() << "madvise frees no shared pages under the emulator";
  const std::string file = dir.path() + "/big.chassis";
  {
    std::ofstream f(file);
    for (int slot = 1; slot <= 6; ++slot) f << "ethernet " << slot << " 1-2000 25G\n";
  }
  StatsdProcess big(dir.path(), true, file);
  ASSERT_TRUE(big.start()) << big.log();
  const std::vector<uint32_t> all = ports();  // 12,000: replies of 6.6 MB
  ASSERT_EQ(all.size(), 12000u);
  MemoryProbe memory(big.pid());
  const int64_t start = memory.bytes();
  ASSERT_GE(start, 0) << memory.what();
  constexpr int64_t kCap = int64_t{128} << 20;  // the daemon's default for one client
  // Other processes move the machine's Shmem too: room for them where the
  // daemon has no cgroup of its own.
  const int64_t slack = memory.own() ? (int64_t{16} << 20) : (int64_t{96} << 20);
  auto grown = [&] { return memory.bytes() - start; };
  auto mb = [](int64_t b) { return std::to_string(b >> 20) + " MB"; };
  const std::string sock = big.run_dir() + "/node-fe000000.sock";
  constexpr size_t kRegion = size_t{64} << 20;
  auto marked_region = [&] {
    const int region = memfd(kRegion, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL);
    void* map = mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_SHARED, region, 0);
    EXPECT_NE(map, MAP_FAILED);
    std::atomic_ref<uint32_t>(
        *reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(map) + fr::region_mark_offset(kRegion)))
        .store(1);
    munmap(map, kRegion);
    return region;
  };
  // Reads the answer to the offer and the whole reply (a notice, or frames).
  auto take_reply = [](int fd) {
    Bytes bytes;
    EXPECT_EQ(next_frame(fd, &bytes).kind, fr::Kind::kReply);  // the offer taken
    for (;;) {
      const fr::Frame f = next_frame(fd, &bytes);
      if (f.kind != fr::Kind::kReply || f.shared || !f.more) return f.shared;
    }
  };

  std::vector<int> kept;
  for (int cycle = 0; cycle < 100; ++cycle) {
    const int region = marked_region();
    const int fd = raw_connect(sock);
    ASSERT_GE(fd, 0);
    p::xport_size_send_buffer(fd);  // room for a request of 12,000 ports
    offer(fd, region, 1);
    send_get(fd, all, 2);
    EXPECT_TRUE(take_reply(fd)) << cycle;
    close(fd);
    kept.push_back(region);
  }
  EXPECT_TRUE(eventually([&] { return grown() < slack; }))
      << "after 100 cycles: " << mb(grown()) << " (" << memory.what() << ")";
  const int64_t after_cycles = grown();

  std::vector<int> open;
  int in_region = 0;
  for (int c = 0; c < 31; ++c) {
    const int region = marked_region();
    const int fd = raw_connect(sock);
    ASSERT_GE(fd, 0);
    p::xport_size_send_buffer(fd);  // room for a request of 12,000 ports
    offer(fd, region, 1);
    send_get(fd, all, 2);
    in_region += take_reply(fd) ? 1 : 0;
    open.push_back(fd);
    kept.push_back(region);
  }
  std::printf(
      "daemon's memory (%s): %s over its start after 100 cycles, %s with 31 marked regions (%d replies "
      "in a region)\n",
      memory.what().c_str(), mb(after_cycles).c_str(), mb(grown()).c_str(), in_region);
  EXPECT_LT(in_region, 31);  // the cap sent the rest in frames
  EXPECT_GE(in_region, 10);
  EXPECT_LT(grown(), kCap + slack) << "31 marked regions: " << mb(grown()) << " (" << memory.what() << ")";

  for (int fd : open) close(fd);
  for (int region : kept) close(region);
  EXPECT_TRUE(eventually([&] { return grown() < slack; }))
      << "after the client let go: " << mb(grown()) << " (" << memory.what() << ")";
  EXPECT_EQ(big.stop(), 0);
}

// A flood of SIGUSR1: each runs the release, and the log tells the first at
// once and the rest in one line with their count once they stop.
TEST_F(SharedReplyTest, AFloodOfIdleReleaseSignalsIsTwoLogLines) {
  ASSERT_TRUE(daemon.start()) << daemon.log();
  auto count = [this](const std::string& what) {
    const std::string log = daemon.log();
    size_t n = 0;
    for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
    return n;
  };
  constexpr int kSignals = 200;
  for (int i = 0; i < kSignals; ++i) {
    kill(daemon.pid(), SIGUSR1);
    usleep(1000);
  }
  ASSERT_TRUE(eventually([&] { return count("more SIGUSR1 in") == 1; })) << daemon.log();
  usleep(1500 * 1000);  // past the quiet second: nothing more comes
  EXPECT_EQ(count("idle reply pages: "), 2u) << daemon.log();
  const std::string log = daemon.log();
  const size_t at = log.find("at the last of ");
  ASSERT_NE(at, std::string::npos);
  const long more = std::strtol(log.c_str() + at + 15, nullptr, 10);
  EXPECT_GE(more, 1);
  EXPECT_LT(more, kSignals);
  EXPECT_NE(log.find("idle reply pages: freed on 0, kept on 0"), std::string::npos) << log;
}
