// Socket backend of the stand-in transport: each exchange borrows a
// connection to the destination node's socket (an idle one, or a new one),
// sends one request frame on it and keeps it under the reply's token until
// the receive reads the reply frames. A connection goes back to the idle
// pool only after a clean reply; any failure closes it, so the next exchange
// connects afresh (and so finds a restarted daemon). A reply read from the
// connection's shared region is lent to the message that holds it: the
// connection goes back to the pool only when that message is dropped, so
// nothing writes the region while the reply is read.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "spare_replies.h"
#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_platform/xport_spin.h"
#include "xport_call_clock.h"
#include "xport_select.h"
#include "xport_shm.h"

namespace tallix::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kIdlePerNode = 16;
// A pooled connection unused for this long is closed when the next exchange
// gives its connection back, so a program that has gone quiet holds one
// connection, not a pool; a busy one keeps what it uses.
constexpr auto kPoolIdleLimit = std::chrono::seconds(5);
// Connections held to one node at most (idle, waiting for a reply, or
// holding a reply nobody collected); the daemon admits as many from one
// process by default.
constexpr size_t kConnsPerNode = 32;
constexpr int kSendTimeoutMs = 5000;
// Reply buffers kept for later replies once their message is dropped: a
// client polling large replies fills the same memory again instead of
// allocating, and faulting in, a reply's worth of pages per call. At most
// one per idle connection, and together no more than one reply at the cap.
constexpr size_t kSpareBuffers = kIdlePerNode;
// A connect that finds the daemon's accept queue full (EAGAIN, a connect
// storm) is tried again after 1, 2, 4 ... 256 ms (about half a second in
// all) before the send gives up with EAGAIN.
constexpr int kConnectTries = 10;

int set_timeout(int fd, int option, int ms) {
  struct timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

struct Conn {
  int fd = -1;
  size_t max_frame = 0;  // what this connection's send buffer carries in one message
  // The reply region offered on this connection (none: frames only), shared
  // by the copies of this Conn and freed with the last of them. It is used
  // once the daemon's answer to the offer (token offer_token) took it.
  std::shared_ptr<ClientRegion> region;
  uint32_t offer_token = 0;
  bool shared = false;
  // The receive timeout set on fd (SO_RCVTIMEO), in microseconds; 0: none.
  int64_t recv_timeout_us = 0;
  // When it went back to the idle pool.
  std::chrono::steady_clock::time_point idle_since{};
};

// Connects to the socket of `node`; the fd, or -errno.
int connect_once(const std::string& path) {
  struct sockaddr_un sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  if (path.size() >= sizeof sa.sun_path) return -ENAMETOOLONG;
  std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -errno;
  // Non-blocking connect: a daemon that stopped accepting makes the connect
  // fail at once (EAGAIN) instead of hanging.
  if (connect(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0) {
    int err = errno;
    close(fd);
    if (err == ENOENT) err = ECONNREFUSED;  // no daemon ever started here
    return -err;
  }
  return fd;
}

// Tries again on a full accept queue until kConnectTries or `deadline`.
int connect_node(const std::string& run_dir, uint32_t node, Clock::time_point deadline, Conn* out) {
  const std::string path = xport_socket_path(run_dir, node);
  int fd = -EAGAIN;
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (attempt != 0) {
      const auto pause = std::chrono::milliseconds(1 << (attempt - 1));
      if (Clock::now() + pause > deadline) break;
      std::this_thread::sleep_for(pause);
    }
    fd = connect_once(path);
    if (fd != -EAGAIN) break;
  }
  if (fd < 0) return fd;
  if (!xport_peer_allowed(fd)) {
    close(fd);
    return -EACCES;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
      set_timeout(fd, SO_SNDTIMEO, kSendTimeoutMs) != 0) {
    int err = errno;
    close(fd);
    return -err;
  }
  out->fd = fd;
  out->max_frame = xport_size_send_buffer(fd);
  return 0;
}

class SocketBackend;

// What a lent reply goes back to: the backend while it lives (set to null
// when it goes, so that a message dropped later closes its connection).
struct LeaseHome {
  std::mutex mu;
  SocketBackend* backend = nullptr;
};

// A reply lent from a connection's region: the connection, out of the pool
// until the message holding the reply is dropped.
// Final, and deleted only by itself (end()): no destructor needs to be virtual.
class RegionLease final : public ReplyLease {  // NOLINT(cppcoreguidelines-virtual-class-destructor)
 public:
  RegionLease(std::shared_ptr<LeaseHome> home, Conn conn, uint32_t node)
      : home_(std::move(home)), conn_(std::move(conn)), node_(node) {}
  void end() noexcept override;

 private:
  std::shared_ptr<LeaseHome> home_;
  Conn conn_;
  uint32_t node_;
};

// Daemon epochs are unique across backends, so that a backend chosen anew
// never looks like the one before it.
uint64_t fresh_epoch() {
  static std::atomic<uint64_t> last{0};
  return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Sends one whole message, waiting for room in the socket's buffer no
// later than `deadline` (a daemon that stopped reading); the byte count, or
// -1 with errno (EAGAIN once the deadline passed).
ssize_t send_by(int fd, const struct msghdr* msg, Clock::time_point deadline) {
  for (;;) {
    const ssize_t n = ::sendmsg(fd, msg, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return n;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) {
      errno = EAGAIN;
      return -1;
    }
    struct pollfd pfd {
      fd, POLLOUT, 0
    };
    (void)::poll(&pfd, 1, static_cast<int>(std::min<int64_t>(left.count(), kSendTimeoutMs)));
  }
}

int send_errno(int err) {
  switch (err) {
    case EPIPE:
    case ENOTCONN: return ECONNRESET;
    case EAGAIN: return ETIMEDOUT;  // the daemon is not reading: the call's time ran out
    default: return err;
  }
}

int recv_errno(ssize_t got) {
  if (got >= 0) return EPROTO;
  return errno == EPIPE ? ECONNRESET : errno;
}

// Bounds the blocking receives on `c` by `wait` (at least a microsecond),
// setting the socket's option only when it moves by more than a 64th of the
// wait or a millisecond, whichever is more: a caller's wait is what is left
// of its call's, a little less each time, and a receive that may overrun it
// by that much spares a system call per exchange.
bool bound_receive(Conn* c, std::chrono::microseconds wait) {
  const int64_t us = std::max<int64_t>(wait.count(), 1);
  const int64_t slack = std::max<int64_t>(us / 64, 1000);
  if (c->recv_timeout_us != 0 && c->recv_timeout_us >= us - slack && c->recv_timeout_us <= us + slack)
    return true;
  struct timeval tv;
  tv.tv_sec = static_cast<time_t>(us / 1'000'000);
  tv.tv_usec = static_cast<suseconds_t>(us % 1'000'000);
  if (setsockopt(c->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return false;
  c->recv_timeout_us = us;
  return true;
}

class SocketBackend final : public XportBackend {
 public:
  explicit SocketBackend(std::string run_dir)
      : run_dir_(std::move(run_dir)), epoch_(fresh_epoch()), home_(std::make_shared<LeaseHome>()) {
    home_->backend = this;
  }
  ~SocketBackend() override {
    {
      std::lock_guard<std::mutex> lock(home_->mu);
      home_->backend = nullptr;
    }
    reset();
  }

  // A lent reply's message was dropped: its connection is free again.
  void lease_ended(uint32_t node, const Conn& c) noexcept {
    try {
      give_back(node, c);
    } catch (const std::bad_alloc&) {
      close_conn(node, c);  // no room in the pool's bookkeeping
    }
  }

  int send(uint32_t handle, const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
           uint32_t* token) override {
    if (length > frame::kMaxPayloadLen) return EMSGSIZE;
    const uint32_t t = next_token();
    frame::Frame f;
    f.kind = frame::Kind::kRequest;
    f.src = XportAddress{0, handle};
    f.dst = to;
    f.opcode = opcode;
    f.token = t;
    f.payload = payload;
    f.payload_len = length;
    // Header and payload go out side by side, the payload from where it lies.
    uint8_t header[frame::kHeaderLen];
    if (!frame::encode_header(f, header)) return EMSGSIZE;
    struct iovec iov[2] = {{header, sizeof header}, {const_cast<uint8_t*>(payload), length}};
    struct msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = length != 0 ? 2 : 1;
    const size_t total = sizeof header + length;
    // Connecting and sending end by the call's deadline for its request.
    const Clock::time_point deadline = call_clock::request_deadline();
    // An idle connection may have lost its daemon since it was last used;
    // then the request was not delivered, the rest of the pool is as dead,
    // and a fresh connection is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
      Conn c;
      const bool pooled = take_idle(to.node, &c);
      if (!pooled) {
        reserve(to.node);
        const int rc = connect_node(run_dir_, to.node, deadline, &c);
        if (rc < 0) {
          count_open(to.node, -1);
          lost_daemon();
          return -rc;
        }
      }
      if (total > c.max_frame) {
        // Requests travel in one frame: this one is longer than the send
        // buffer the kernel granted this connection.
        give_back(to.node, c);
        return EMSGSIZE;
      }
      if (!pooled) offer_region(&c);
      // From here until the reply is done with, the daemon leaves the
      // region's pages as they are.
      if (c.region != nullptr) c.region->reading(true);
      const bool handoff = ask_handoff(c, f, header);
      if (send_by(c.fd, &msg, deadline) == static_cast<ssize_t>(total)) {
        add_pending(t, c, to.node, handoff);
        *token = t;
        return 0;
      }
      const int err = errno;
      close_conn(to.node, c);
      lost_daemon();
      // A pooled connection that the daemon closed meanwhile (it restarted,
      // or closed it for being idle) shows here.
      if (!(pooled && (err == EPIPE || err == ECONNRESET || err == ENOTCONN || err == ECONNREFUSED)))
        return send_errno(err);
      drop_idle(to.node);
    }
    return ECONNRESET;
  }

  int recv(uint32_t, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) override {
    Pending p;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = pending_.find(token);
      if (it == pending_.end()) return ETIMEDOUT;  // nothing was sent under this token, or it was given up
      p = std::move(it->second);
      pending_.erase(it);
    }
    // The wait bounds the whole receive, however many frames the reply
    // comes in and however slowly they come.
    const auto deadline = Clock::now() + wait;
    if (p.conn.shared && !p.begun) {
      const int err = receive_in_region(&p, token, wait, reply);
      if (err != kInFrames) return err;
    }
    std::vector<uint8_t> other;  // a frame that is not part of the reply
    for (bool first = true;; first = false) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (!first && left.count() < 0) return fail(p, ETIMEDOUT);
      // Round up so that a wait below a millisecond still polls once.
      int ms = left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count() + 1, 24 * 3600 * 1000));
      struct pollfd pfd {
        p.conn.fd, POLLIN, 0
      };
      int rc = poll(&pfd, 1, ms);
      if (rc < 0 && errno == EINTR) {
        // A signal (Ctrl-C) ends the wait at once; the exchange, and what
        // arrived of it, stays for a receive that goes on waiting.
        std::lock_guard<std::mutex> lock(mu_);
        pending_.emplace(token, std::move(p));
        return EINTR;
      }
      if (rc < 0) return fail(p, errno);
      if (rc == 0) return fail(p, ETIMEDOUT);
      // The header, and the frame's whole size (MSG_TRUNC).
      uint8_t header[frame::kHeaderLen];
      ssize_t n = ::recv(p.conn.fd, header, sizeof header, MSG_PEEK | MSG_TRUNC);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(p, recv_errno(n));
      if (n == 0) return fail(p, ECONNRESET);  // the daemon closed or died
      if (static_cast<size_t>(n) > frame::kMaxFrameLen) return fail(p, EMSGSIZE);
      frame::Frame f;
      if (frame::decode_header(header, static_cast<size_t>(n), &f) != frame::DecodeStatus::kOk)
        return fail(p, EPROTO);
      const bool part_of_reply = f.token == token && f.kind == frame::Kind::kReply;
      if (!part_of_reply) {
        // Once a reply has begun, its next part must follow at once.
        if (p.begun) return fail(p, EPROTO);
        other.resize(static_cast<size_t>(n));
        const ssize_t m = ::recv(p.conn.fd, other.data(), other.size(), MSG_TRUNC);
        if (m < 0 && errno == EINTR) continue;
        if (m != n) return fail(p, recv_errno(m));
        if (frame::decode(other.data(), other.size(), &f) != frame::DecodeStatus::kOk) return fail(p, EPROTO);
        if (p.conn.offer_token != 0 && f.token == p.conn.offer_token) {
          settle_offer(&p.conn, f);
          continue;
        }
        if (f.token != token || f.kind == frame::Kind::kRequest) continue;  // not ours: keep waiting
        // An error frame: the daemon refused this request; the connection
        // itself is sound.
        give_back(p.node, p.conn);
        return frame::error_of(f);
      }
      if (f.shared) {
        const int err = take_shared(&p, header, static_cast<size_t>(n), reply);
        if (err == EINTR) continue;
        if (err != 0) return fail(p, err);
        return 0;  // the connection is lent with the reply
      }
      // A reply (or one part of it): the parts are joined, within the bound.
      if (f.payload_len > frame::kMaxReplyLen - p.got.size()) return fail(p, EMSGSIZE);
      // A buffer kept from an earlier reply receives this one, when the
      // exchange has none of its own yet.
      if (p.got.capacity() == 0) p.got = spares_.take();
      const size_t had = p.got.size();
      uint8_t* at = p.got.extend(f.payload_len);
      if (at == nullptr) return fail(p, ENOMEM);
      struct iovec iov[2] = {{header, sizeof header}, {at, f.payload_len}};
      struct msghdr msg {};
      msg.msg_iov = iov;
      msg.msg_iovlen = f.payload_len != 0 ? 2 : 1;
      const ssize_t m = ::recvmsg(p.conn.fd, &msg, MSG_TRUNC);
      if (m != n) {
        p.got.truncate(had);
        if (m < 0 && errno == EINTR) continue;
        return fail(p, recv_errno(m));
      }
      // What was read must still be the header that was looked at.
      frame::Frame check;
      if (frame::decode_header(header, static_cast<size_t>(m), &check) != frame::DecodeStatus::kOk ||
          check.token != f.token || check.kind != f.kind || check.more != f.more)
        return fail(p, EPROTO);
      if (f.more) {
        p.begun = true;
        continue;
      }
      *reply = std::move(p.got);
      give_back(p.node, p.conn);
      return 0;
    }
  }

  void reply_dropped(uint8_t* data, size_t capacity) override { spares_.give(data, capacity); }

  void reset() override {
    std::lock_guard<std::mutex> lock(mu_);
    spares_.clear();
    for (auto& [t, p] : pending_) close(p.conn.fd);
    pending_.clear();
    for (auto& [node, conns] : idle_)
      for (const Conn& c : conns) close(c.fd);
    idle_.clear();
    open_.clear();
  }

 private:
  struct Pending {
    Conn conn;
    uint64_t seq = 0;
    uint32_t node = 0;
    ReplyBuffer got;  // the parts of the reply read so far
    bool begun = false;  // a reply in several frames has begun
    bool handoff = false;  // the reply may be handed off in the region
  };

  // A new connection offers a region of its own for its replies, sent just
  // before its first request; the daemon's answer comes first on the
  // connection. Without one (no memfd, or the offer not sent) it uses frames.
  void offer_region(Conn* c) {
    if (!xport_shared_replies_wanted()) return;
    std::unique_ptr<ClientRegion> region = ClientRegion::create();
    if (region == nullptr) return;
    const uint32_t t = next_token();
    if (xport_send_region_offer(c->fd, region->fd(), t) != 0) return;
    region->offered();
    c->region = std::move(region);
    c->offer_token = t;
  }

  // The daemon's answer to the offer: an empty reply took the region;
  // anything else (an error, an older daemon's ECONNREFUSED) leaves frames.
  static void settle_offer(Conn* c, const frame::Frame& answer) {
    c->offer_token = 0;
    c->shared =
        answer.kind == frame::Kind::kReply && !answer.more && !answer.shared && answer.payload_len == 0;
    if (!c->shared) c->region.reset();
  }

  // Sets the request's flag and the region's hand-off word when this
  // process spins for its replies (xport_spin.h) and the connection has a
  // region; whether it did. A request on a region that is not handed off
  // names the CPU it is sent from instead, for the daemon to serve it there.
  static bool ask_handoff(const Conn& c, frame::Frame f, uint8_t* header) {
    f.handoff = c.shared && xport_spin_budget().count() > 0;
    f.cpu = c.shared && !f.handoff && c.region->name_cpu();
    if (!frame::encode_header(f, header)) return false;  // cannot fail: it was encoded before
    if (f.handoff) c.region->expect_handoff();
    return f.handoff;
  }

  // What receive_in_region() returns when the reply comes in frames after all.
  static constexpr int kInFrames = -1;

  // The reply on a connection with a region. It is handed off (if asked for
  // and it comes within the spin), or its notice comes as one short message,
  // read whole in one blocking receive that the wait bounds: no look at its
  // size first, no wait for it to arrive apart from the receive. A reply
  // too long for the region announces itself with an empty first part and
  // goes on in frames (kInFrames). 0, an errno, or kInFrames.
  int receive_in_region(Pending* p, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) {
    uint32_t len = 0;
    if (p->handoff) {
      const ClientRegion& region = *p->conn.region;
      const bool placed =
          xport_spin_until(xport_spin_budget(), [&] { return region.handoff_placed(&len); }) ||
          !p->conn.region->give_up_handoff(&len);
      p->handoff = false;
      if (placed) return lend(p, len, reply);
    }
    const auto deadline = Clock::now() + wait;
    uint8_t small[frame::kHeaderLen + 64];
    for (bool first = true;; first = false) {
      // The first receive waits the whole wait (the same from call to call,
      // so its option stays set); a later one what is left of it.
      const auto left =
          first ? wait : std::chrono::duration_cast<std::chrono::microseconds>(deadline - Clock::now());
      // A wait that has run out still takes what has arrived.
      const bool now_only = left.count() <= 0;
      if (!now_only && !bound_receive(&p->conn, left)) return fail(*p, errno);
      const ssize_t n = ::recv(p->conn.fd, small, sizeof small, MSG_TRUNC | (now_only ? MSG_DONTWAIT : 0));
      if (n < 0 && errno == EINTR) {
        // As in the wait in frames: the exchange stays for a receive that
        // goes on waiting.
        std::lock_guard<std::mutex> lock(mu_);
        pending_.emplace(token, std::move(*p));
        return EINTR;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return fail(*p, ETIMEDOUT);
      if (n < 0) return fail(*p, recv_errno(n));
      if (n == 0) return fail(*p, ECONNRESET);  // the daemon closed or died
      frame::Frame f;
      const bool whole = static_cast<size_t>(n) <= sizeof small;
      if (frame::decode_header(small, static_cast<size_t>(n), &f) != frame::DecodeStatus::kOk)
        return fail(*p, EPROTO);
      if (f.token != token || f.kind == frame::Kind::kRequest) continue;  // not ours: keep waiting
      if (!whole) return fail(*p, EPROTO);  // a long frame where only short ones come
      f.payload = small + frame::kHeaderLen;
      if (f.kind == frame::Kind::kError) {
        give_back(p->node, p->conn);
        return frame::error_of(f);
      }
      if (f.shared) return lend(p, frame::notice_length(f), reply);
      if (f.more && f.payload_len == 0) {
        p->begun = true;
        return kInFrames;
      }
      return fail(*p, EPROTO);
    }
  }

  // The reply of `len` bytes in the region, lent with the connection.
  int lend(Pending* p, uint32_t len, ReplyBuffer* reply) {
    const uint8_t* src = p->conn.region->view(len);
    if (src == nullptr) return fail(*p, EPROTO);  // longer than the region
    auto* lease = new (std::nothrow) RegionLease(home_, p->conn, p->node);
    if (lease == nullptr) return fail(*p, ENOMEM);
    *reply = ReplyBuffer::lent(src, len, lease);
    return 0;
  }

  // A notice of the reply in the region (its header peeked at `header`, the
  // message `n` bytes): *reply is the region's first bytes, lent with the
  // connection until the message holding them is dropped. The daemon writes
  // the region only to answer a request on this connection, and none comes
  // while the reply is lent, so it stays as the daemon wrote it. 0 or an
  // errno (EINTR: read nothing, try again).
  int take_shared(Pending* p, const uint8_t* header, size_t n, ReplyBuffer* reply) {
    if (!p->conn.shared || p->begun) return EPROTO;  // a notice on a connection without a region
    uint8_t notice[frame::kHeaderLen + frame::kNoticeLen];
    const ssize_t m = ::recv(p->conn.fd, notice, sizeof notice, MSG_TRUNC);
    if (m < 0 && errno == EINTR) return EINTR;
    if (m < 0 || static_cast<size_t>(m) != n) return recv_errno(m);
    frame::Frame f, peeked;
    if (frame::decode(notice, static_cast<size_t>(m), &f) != frame::DecodeStatus::kOk ||
        frame::decode_header(header, n, &peeked) != frame::DecodeStatus::kOk || !f.shared ||
        f.token != peeked.token || f.kind != peeked.kind)
      return EPROTO;
    const uint32_t len = frame::notice_length(f);
    const uint8_t* src = p->conn.region->view(len);
    if (src == nullptr) return EPROTO;  // longer than the region
    auto* lease = new (std::nothrow) RegionLease(home_, p->conn, p->node);
    if (lease == nullptr) return ENOMEM;
    *reply = ReplyBuffer::lent(src, len, lease);
    return 0;
  }

  uint32_t next_token() {
    uint32_t t = token_.fetch_add(1);
    if (t == 0) t = token_.fetch_add(1);
    return t;
  }

  void count_open(uint32_t node, int delta) {
    std::lock_guard<std::mutex> lock(mu_);
    count_open_locked(node, delta);
  }
  void count_open_locked(uint32_t node, int delta) {
    size_t& n = open_[node];
    n = delta > 0 ? n + 1 : (n > 0 ? n - 1 : 0);
  }

  void close_conn(uint32_t node, const Conn& c) {
    close(c.fd);
    count_open(node, -1);
  }

  int fail(const Pending& p, int err) {
    close_conn(p.node, p.conn);
    lost_daemon();
    return err;
  }

  // A connection failed or was refused: whichever daemon answers next may
  // be another one.
  void lost_daemon() { epoch_.store(fresh_epoch(), std::memory_order_relaxed); }

  uint64_t daemon_epoch() const override { return epoch_.load(std::memory_order_relaxed); }

  // The idle connection to `node` used last. One the daemon closed
  // meanwhile is not looked for here (that would cost a system call per
  // exchange): its send fails, and the send connects afresh.
  bool take_idle(uint32_t node, Conn* out) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = idle_.find(node);
    if (it == idle_.end() || it->second.empty()) return false;
    *out = it->second.back();
    it->second.pop_back();
    return true;
  }

  void drop_idle(uint32_t node) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = idle_.find(node);
    if (it == idle_.end()) return;
    for (const Conn& c : it->second) {
      close(c.fd);
      count_open_locked(node, -1);
    }
    it->second.clear();
  }

  void give_back(uint32_t node, const Conn& c) {
    // The reply is done with: the daemon may free the region's pages when
    // the connection sits idle.
    if (c.region != nullptr) c.region->reading(false);
    const auto now = Clock::now();
    std::lock_guard<std::mutex> lock(mu_);
    auto& conns = idle_[node];
    close_stale_locked(node, &conns, now);
    if (conns.size() >= kIdlePerNode) {
      close(c.fd);
      count_open_locked(node, -1);
      return;
    }
    conns.push_back(c);
    conns.back().idle_since = now;
  }

  // Closes the pooled connections to `node` idle longer than kPoolIdleLimit
  // (the oldest are first in the pool).
  void close_stale_locked(uint32_t node, std::vector<Conn>* conns, Clock::time_point now) {
    size_t stale = 0;
    while (stale < conns->size() && now - (*conns)[stale].idle_since > kPoolIdleLimit) {
      close((*conns)[stale].fd);
      count_open_locked(node, -1);
      ++stale;
    }
    conns->erase(conns->begin(), conns->begin() + static_cast<std::ptrdiff_t>(stale));
  }

  // Before a new connection to `node`: when this process already holds as
  // many as the daemon admits, the oldest exchange whose reply nobody has
  // begun to receive gives up its connection (an abandoned request must not
  // keep it for ever; its reply is not read, so the connection is closed,
  // never reused).
  // The slot is counted at once, so that threads connecting together do
  // not pass the limit between them.
  void reserve(uint32_t node) {
    std::lock_guard<std::mutex> lock(mu_);
    make_room_locked(node);
    count_open_locked(node, +1);
  }
  void make_room_locked(uint32_t node) {
    if (open_[node] < kConnsPerNode) return;
    auto oldest = pending_.end();
    for (auto it = pending_.begin(); it != pending_.end(); ++it)
      if (it->second.node == node && (oldest == pending_.end() || it->second.seq < oldest->second.seq))
        oldest = it;
    if (oldest == pending_.end()) return;
    close(oldest->second.conn.fd);
    count_open_locked(node, -1);
    pending_.erase(oldest);
  }

  void add_pending(uint32_t token, const Conn& c, uint32_t node, bool handoff) {
    std::lock_guard<std::mutex> lock(mu_);
    if (auto it = pending_.find(token); it != pending_.end()) {  // the token wrapped round to a forgotten one
      close(it->second.conn.fd);
      count_open_locked(it->second.node, -1);
      pending_.erase(it);
    }
    Pending& p = pending_[token];
    p.conn = c;
    p.seq = ++seq_;
    p.node = node;
    p.handoff = handoff;
  }

  const std::string run_dir_;
  std::atomic<uint64_t> epoch_;
  std::atomic<uint32_t> token_{1};
  std::mutex mu_;
  std::map<uint32_t, Pending> pending_;
  std::map<uint32_t, std::vector<Conn>> idle_;
  std::map<uint32_t, size_t> open_;  // connections held per node
  SpareReplies spares_{kSpareBuffers, frame::kMaxReplyLen};
  uint64_t seq_ = 0;
  std::shared_ptr<LeaseHome> home_;
};

void RegionLease::end() noexcept {
  // Taken out first: the lease is gone before its connection serves again.
  const std::shared_ptr<LeaseHome> home = std::move(home_);
  const Conn conn = conn_;
  const uint32_t node = node_;
  delete this;
  std::lock_guard<std::mutex> lock(home->mu);
  if (home->backend != nullptr) return home->backend->lease_ended(node, conn);
  close(conn.fd);  // the backend that lent it is gone
}

}  // namespace

std::unique_ptr<XportBackend> xport_make_socket_backend(const std::string& run_dir) {
  std::string dir = run_dir.empty() ? xport_default_run_dir() : run_dir;
  if (!xport_check_run_dir(dir, nullptr)) return nullptr;
  return std::make_unique<SocketBackend>(dir);
}

bool xport_use_socket(const std::string& run_dir) {
  auto backend = xport_make_socket_backend(run_dir);
  if (backend == nullptr) return false;
  xport_set_backend(std::move(backend));
  return true;
}

void xport_use_inproc() { xport_set_backend(nullptr); }

bool xport_socket_selected_by_environment() {
  const char* which = std::getenv("TALLIX_XPORT");
  return which != nullptr && std::strcmp(which, "socket") == 0;
}

std::unique_ptr<XportBackend> xport_backend_from_environment() {
  if (!xport_socket_selected_by_environment()) return nullptr;
  std::string dir = xport_default_run_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "tallix transport: TALLIX_XPORT=socket, but no usable run directory: %s\n",
                 std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<SocketBackend>(dir);
}

}  // namespace tallix::platform
