// The transport's own floor: a raw SOCK_SEQPACKET round trip between two
// processes, with the request and reply sizes of an exchange. The other
// process answers every request with a reply of the size the request names
// in its first bytes, from a buffer it filled once.
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "results.h"
#include "suite.h"
#include "tallix/platform.h"
#include "wire/be.h"

namespace tallix::bench {

namespace {

constexpr size_t kMaxMessage = counter_reply_len(kChassisPorts);

// Sends `len` bytes as frames of at most `frame` bytes.
bool send_frames(int fd, const uint8_t* data, size_t len, size_t frame) {
  size_t off = 0;
  do {
    const size_t n = std::min(frame, len - off);
    ssize_t r = ::send(fd, data + off, n, MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r != static_cast<ssize_t>(n)) return false;
    off += n;
  } while (off < len);
  return true;
}

// Receives frames until `len` bytes came.
bool recv_frames(int fd, uint8_t* buf, size_t cap, size_t len) {
  size_t off = 0;
  while (off < len) {
    ssize_t r = ::recv(fd, buf + off, cap - off, 0);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    off += static_cast<size_t>(r);
  }
  return off == len;
}

// Grows a socket's send buffer so that one frame can carry a whole reply
// where the kernel allows it.
void widen(int fd) {
  int want = static_cast<int>(kMaxMessage + 4096);
  if (setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &want, sizeof want) != 0)
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &want, sizeof want);
}

// The largest frame the pair carries: tried on the pair itself (nothing is
// reading yet, so a frame that fits just waits in the queue and is taken
// back out).
size_t largest_frame(int a, int b) {
  std::vector<uint8_t> buf(kMaxMessage);
  for (size_t frame = kMaxMessage; frame >= 4096; frame /= 2) {
    if (::send(a, buf.data(), frame, MSG_DONTWAIT | MSG_NOSIGNAL) == static_cast<ssize_t>(frame)) {
      (void)::recv(b, buf.data(), buf.size(), 0);
      return frame;
    }
  }
  return 4096;
}

[[noreturn]] void echo_loop(int fd, size_t frame) {
  std::vector<uint8_t> req(kMaxMessage), reply(kMaxMessage);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = static_cast<uint8_t>(i * 7u + 1u);
  for (;;) {
    ssize_t r = ::recv(fd, req.data(), req.size(), 0);
    if (r < 0 && errno == EINTR) continue;
    if (r < 8) _exit(0);
    const size_t total = wire::load_u32(req.data());
    const size_t answer = wire::load_u32(req.data() + 4);
    if (static_cast<size_t>(r) < total && !recv_frames(fd, req.data() + r, req.size() - r, total - r))
      _exit(0);
    if (!send_frames(fd, reply.data(), std::min(answer, kMaxMessage), frame)) _exit(0);
  }
}

class RawPeer {
 public:
  bool start(std::string* why) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) {
      *why = std::string("socketpair(AF_UNIX, SOCK_SEQPACKET): ") + std::strerror(errno);
      return false;
    }
    widen(sv[0]);
    widen(sv[1]);
    frame_ = std::min(largest_frame(sv[0], sv[1]), largest_frame(sv[1], sv[0]));
    pid_ = fork();
    if (pid_ < 0) {
      *why = std::string("fork: ") + std::strerror(errno);
      return false;
    }
    if (pid_ == 0) {
      ::close(sv[0]);
      echo_loop(sv[1], frame_);
    }
    ::close(sv[1]);
    fd_ = sv[0];
    request_.assign(kMaxMessage, 0);
    reply_.assign(kMaxMessage, 0);
    if (frame_ < kMaxMessage)
      note("raw round trip: replies above " + std::to_string(frame_) +
           " bytes travel in several frames (socket buffer limit)");
    return true;
  }

  void stop() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

  bool round_trip(size_t request, size_t reply) {
    wire::store_u32(request_.data(), static_cast<uint32_t>(request));
    wire::store_u32(request_.data() + 4, static_cast<uint32_t>(reply));
    return send_frames(fd_, request_.data(), request, frame_) &&
           recv_frames(fd_, reply_.data(), reply_.size(), reply);
  }

 private:
  int fd_ = -1;
  pid_t pid_ = -1;
  size_t frame_ = 0;
  std::vector<uint8_t> request_, reply_;
};

RawPeer* peer(std::string* why) {
  static RawPeer* p = nullptr;
  static std::string failure;
  static bool tried = false;
  if (!tried) {
    tried = true;
    auto* candidate = new RawPeer();
    if (candidate->start(&failure)) {
      p = candidate;
      at_end([] { p->stop(); });
    }
  }
  *why = failure;
  return p;
}

void bench_rtt(benchmark::State& state, size_t request, size_t reply) {
  std::string why;
  RawPeer* p = peer(&why);
  if (p == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  for (auto _ : state) {
    if (!p->round_trip(request, reply)) {
      state.SkipWithError("raw round trip failed");
      break;
    }
  }
}

// The round trip plus the interface-index calls a clear or a set-rate of
// the range of ports 1..n makes before it sends (a count and a position
// lookup per port, in two passes): the floor of those operations.
void bench_rtt_lookups(benchmark::State& state, size_t request, size_t reply, size_t n) {
  std::string why;
  RawPeer* p = peer(&why);
  if (p == nullptr) {
    state.SkipWithError(why.c_str());
    return;
  }
  install_chassis();
  const uint32_t first = port_if_index(1), last = port_if_index(static_cast<uint32_t>(n));
  for (auto _ : state) {
    uint32_t sum = 0;
    for (int pass = 0; pass < 2; ++pass) {
      uint32_t count = 0;
      if (ifidx_range_port_count(first, last, &count) != 0) count = 0;
      for (uint32_t j = 0; j < count; ++j) {
        uint32_t if_index = 0;
        if (ifidx_range_port_at(first, last, &if_index, j) == 0) sum += if_index;
      }
    }
    benchmark::DoNotOptimize(sum);
    if (!p->round_trip(request, reply)) {
      state.SkipWithError("raw round trip failed");
      break;
    }
  }
}

}  // namespace

std::string rtt_lookups_name(size_t request, size_t reply, size_t ports) {
  return "floor/seqpacket_rtt_lookups/" + std::to_string(request) + "/" + std::to_string(reply) + "/" +
         std::to_string(ports);
}

void register_floor_seqpacket() {
  for (auto [request, reply] : {std::pair{counter_request_len(kVlanBatch), kClearReplyBytes},
                                std::pair{set_rate_request_len(kVlanBatch), kSetRateReplyBytes}})
    add(rtt_lookups_name(request, reply, kVlanBatch),
        [request, reply](benchmark::State& s) { bench_rtt_lookups(s, request, reply, kVlanBatch); });
  std::set<std::pair<size_t, size_t>> sizes;
  for (size_t n : kIntfCounts) sizes.insert({counter_request_len(n), counter_reply_len(n)});
  sizes.insert({counter_request_len(kVlanBatch), kClearReplyBytes});  // clear of 200
  sizes.insert({set_rate_request_len(kVlanBatch), kSetRateReplyBytes});  // set-rate of 200
  const size_t rest = kVlanCount % kVlanBatch;  // the last bulk request
  sizes.insert({counter_request_len(rest), counter_reply_len(rest)});
  for (auto [request, reply] : sizes)
    add(rtt_name(request, reply), [request, reply](benchmark::State& s) { bench_rtt(s, request, reply); });
}

}  // namespace tallix::bench
