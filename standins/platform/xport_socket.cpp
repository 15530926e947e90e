// Socket backend of the stand-in transport: each exchange borrows a
// connection to the destination node's socket (an idle one, or a new one),
// sends one request frame on it and keeps it under the reply's token until
// the receive reads the reply frame. A connection goes back to the idle pool
// only after a clean reply; any failure closes it, so the next exchange
// connects afresh (and so finds a restarted daemon).
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_socket.h"
#include "xport_select.h"

namespace tallix::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kIdlePerNode = 16;
// Exchanges whose reply was never collected (a receive that was never
// called) keep their connection; past this many the oldest is closed.
constexpr size_t kMaxPending = 1024;
constexpr int kSendTimeoutMs = 5000;
// Reply buffers kept for later replies once their message is dropped: a
// client polling large replies fills the same memory again instead of
// allocating, and faulting in, a reply's worth of pages per call. At most
// one per idle connection, and together no more than one reply at the cap.
constexpr size_t kSpareBuffers = kIdlePerNode;
constexpr size_t kSpareBytes = frame::kMaxReplyLen;

int set_timeout(int fd, int option, int ms) {
  struct timeval tv;
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return setsockopt(fd, SOL_SOCKET, option, &tv, sizeof tv);
}

// Connects to the socket of `node`; the fd, or -errno.
int connect_node(const std::string& run_dir, uint32_t node) {
  const std::string path = xport_socket_path(run_dir, node);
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
  if (!xport_peer_allowed(fd)) {
    close(fd);
    return -EACCES;
  }
  int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || set_timeout(fd, SO_SNDTIMEO, kSendTimeoutMs) != 0) {
    int err = errno;
    close(fd);
    return -err;
  }
  int size = static_cast<int>(2 * frame::kMaxFrameLen);
  (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  return fd;
}

int send_errno(int err) {
  switch (err) {
    case EPIPE:
    case ENOTCONN: return ECONNRESET;
    case EAGAIN: return ETIMEDOUT;  // SO_SNDTIMEO ran out: the daemon is not reading
    default: return err;
  }
}

class SocketBackend final : public XportBackend {
 public:
  explicit SocketBackend(std::string run_dir) : run_dir_(std::move(run_dir)) {}
  ~SocketBackend() override { reset(); }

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
    struct msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = length != 0 ? 2 : 1;
    const ssize_t total = static_cast<ssize_t>(sizeof header + length);
    // An idle connection may have lost its daemon since it was last used;
    // then the request was not delivered and a fresh connection is tried.
    for (int attempt = 0; attempt < 2; ++attempt) {
      bool pooled = false;
      int fd = take_idle(to.node);
      if (fd >= 0) {
        pooled = true;
      } else {
        fd = connect_node(run_dir_, to.node);
        if (fd < 0) return -fd;
      }
      if (::sendmsg(fd, &msg, MSG_NOSIGNAL) == total) {
        add_pending(t, fd, to.node);
        *token = t;
        return 0;
      }
      const int err = errno;
      close(fd);
      if (!(pooled && (err == EPIPE || err == ECONNRESET || err == ENOTCONN))) return send_errno(err);
    }
    return ECONNRESET;
  }

  int recv(uint32_t, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) override {
    Pending p;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = pending_.find(token);
      if (it == pending_.end()) return ETIMEDOUT;  // nothing was sent under this token
      p = it->second;
      pending_.erase(it);
    }
    const auto deadline = Clock::now() + wait;
    // Each frame's header is looked at first; the payload of a reply frame of
    // ours is then received straight behind what the reply already holds.
    ReplyBuffer got = take_spare();
    bool begun = false;  // a reply in several frames has begun
    std::vector<uint8_t> other;  // a frame that is not part of the reply
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // Round up so that a wait below a millisecond still polls once.
      int ms = left.count() < 0 ? 0 : static_cast<int>(std::min<int64_t>(left.count() + 1, 24 * 3600 * 1000));
      struct pollfd pfd{p.fd, POLLIN, 0};
      int rc = poll(&pfd, 1, ms);
      if (rc < 0 && errno == EINTR) continue;
      if (rc < 0) return fail(p.fd, errno);
      if (rc == 0) return fail(p.fd, ETIMEDOUT);
      // The header, and the frame's whole size (MSG_TRUNC).
      uint8_t header[frame::kHeaderLen];
      ssize_t n = ::recv(p.fd, header, sizeof header, MSG_PEEK | MSG_TRUNC);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return fail(p.fd, errno == EPIPE ? ECONNRESET : errno);
      if (n == 0) return fail(p.fd, ECONNRESET);  // the daemon closed or died
      if (static_cast<size_t>(n) > frame::kMaxFrameLen) return fail(p.fd, EMSGSIZE);
      frame::Frame f;
      if (frame::decode_header(header, static_cast<size_t>(n), &f) != frame::DecodeStatus::kOk)
        return fail(p.fd, EPROTO);
      const bool part_of_reply = f.token == token && f.kind == frame::Kind::kReply;
      if (!part_of_reply) {
        // Once a reply has begun, its next part must follow at once.
        if (begun) return fail(p.fd, EPROTO);
        other.resize(static_cast<size_t>(n));
        const ssize_t m = ::recv(p.fd, other.data(), other.size(), MSG_TRUNC);
        if (m < 0 && errno == EINTR) continue;
        if (m != n) return fail(p.fd, m < 0 ? (errno == EPIPE ? ECONNRESET : errno) : EPROTO);
        if (frame::decode(other.data(), other.size(), &f) != frame::DecodeStatus::kOk) return fail(p.fd, EPROTO);
        if (f.token != token || f.kind == frame::Kind::kRequest) continue;  // not ours: keep waiting
        // An error frame: the daemon refused this request; the connection
        // itself is sound.
        give_back(p.node, p.fd);
        return frame::error_of(f);
      }
      // A reply (or one part of it): the parts are joined, within the bound.
      if (f.payload_len > frame::kMaxReplyLen - got.size()) return fail(p.fd, EMSGSIZE);
      const size_t had = got.size();
      uint8_t* at = got.extend(f.payload_len);
      if (at == nullptr) return fail(p.fd, ENOMEM);
      struct iovec iov[2] = {{header, sizeof header}, {at, f.payload_len}};
      struct msghdr msg{};
      msg.msg_iov = iov;
      msg.msg_iovlen = f.payload_len != 0 ? 2 : 1;
      const ssize_t m = ::recvmsg(p.fd, &msg, MSG_TRUNC);
      if (m != n) {
        got.truncate(had);
        if (m < 0 && errno == EINTR) continue;
        return fail(p.fd, m < 0 ? (errno == EPIPE ? ECONNRESET : errno) : EPROTO);
      }
      // What was read must still be the header that was looked at.
      frame::Frame check;
      if (frame::decode_header(header, static_cast<size_t>(m), &check) != frame::DecodeStatus::kOk ||
          check.token != f.token || check.kind != f.kind || check.more != f.more)
        return fail(p.fd, EPROTO);
      if (f.more) {
        begun = true;
        continue;
      }
      *reply = std::move(got);
      give_back(p.node, p.fd);
      return 0;
    }
  }

  void reply_dropped(uint8_t* data, size_t capacity) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (data != nullptr && spares_.size() < kSpareBuffers && capacity <= kSpareBytes - spare_bytes_) {
        spares_.emplace_back();
        spares_.back().adopt(data, capacity);
        spare_bytes_ += capacity;
        return;
      }
    }
    std::free(data);
  }

  void reset() override {
    std::lock_guard<std::mutex> lock(mu_);
    spares_.clear();
    spare_bytes_ = 0;
    for (auto& [t, p] : pending_) close(p.fd);
    pending_.clear();
    for (auto& [node, fds] : idle_)
      for (int fd : fds) close(fd);
    idle_.clear();
  }

 private:
  struct Pending {
    int fd = -1;
    uint64_t seq = 0;
    uint32_t node = 0;
  };

  uint32_t next_token() {
    uint32_t t = token_.fetch_add(1);
    if (t == 0) t = token_.fetch_add(1);
    return t;
  }

  static int fail(int fd, int err) {
    close(fd);
    return err;
  }

  // The largest kept buffer, or an empty one.
  ReplyBuffer take_spare() {
    std::lock_guard<std::mutex> lock(mu_);
    if (spares_.empty()) return ReplyBuffer();
    auto largest = std::max_element(spares_.begin(), spares_.end(),
                                    [](const ReplyBuffer& a, const ReplyBuffer& b) { return a.capacity() < b.capacity(); });
    ReplyBuffer b = std::move(*largest);
    spares_.erase(largest);
    spare_bytes_ -= b.capacity();
    return b;
  }

  int take_idle(uint32_t node) {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = idle_.find(node);
    if (it == idle_.end() || it->second.empty()) return -1;
    int fd = it->second.back();
    it->second.pop_back();
    return fd;
  }

  void give_back(uint32_t node, int fd) {
    std::lock_guard<std::mutex> lock(mu_);
    auto& fds = idle_[node];
    if (fds.size() >= kIdlePerNode) {
      close(fd);
      return;
    }
    fds.push_back(fd);
  }

  void add_pending(uint32_t token, int fd, uint32_t node) {
    std::lock_guard<std::mutex> lock(mu_);
    if (pending_.size() >= kMaxPending) {
      auto oldest = pending_.begin();
      for (auto it = pending_.begin(); it != pending_.end(); ++it)
        if (it->second.seq < oldest->second.seq) oldest = it;
      close(oldest->second.fd);
      pending_.erase(oldest);
    }
    if (auto it = pending_.find(token); it != pending_.end()) close(it->second.fd);
    pending_[token] = Pending{fd, ++seq_, node};
  }

  const std::string run_dir_;
  std::atomic<uint32_t> token_{1};
  std::mutex mu_;
  std::map<uint32_t, Pending> pending_;
  std::map<uint32_t, std::vector<int>> idle_;
  std::vector<ReplyBuffer> spares_;
  size_t spare_bytes_ = 0;
  uint64_t seq_ = 0;
};

}  // namespace

bool xport_use_socket(const std::string& run_dir) {
  std::string dir = run_dir.empty() ? xport_default_run_dir() : run_dir;
  if (!xport_check_run_dir(dir, nullptr)) return false;
  xport_set_backend(std::make_unique<SocketBackend>(dir));
  return true;
}

void xport_use_inproc() { xport_set_backend(nullptr); }

std::unique_ptr<XportBackend> xport_backend_from_environment() {
  const char* which = std::getenv("TALLIX_XPORT");
  if (which == nullptr || std::strcmp(which, "socket") != 0) return nullptr;
  std::string dir = xport_default_run_dir();
  if (dir.empty()) {
    std::fprintf(stderr, "tallix transport: TALLIX_XPORT=socket, but no usable run directory: %s\n",
                 std::strerror(errno));
    return nullptr;
  }
  return std::make_unique<SocketBackend>(dir);
}

}  // namespace tallix::platform
