// The simulated switch behind a Unix SOCK_SEQPACKET socket.
#include "tallix_sim/socket_server.h"

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "cpu_follower.h"
#include "reply_region.h"
#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_socket.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace fr = platform::frame;

namespace {

using Clock = std::chrono::steady_clock;

// How often the acceptor wakes, when nothing else wakes it, to reap the
// threads of connections that ended.
constexpr int kReapEveryMs = 1000;
// While file descriptors run out, accepting is tried again after 10 ms,
// then twice as long each time, up to a second.
constexpr int kBackoffFirstMs = 10;
constexpr int kBackoffMaxMs = 1000;
// Connections the kernel queues for accept: room for a storm of clients
// connecting at once (past it their connect fails with EAGAIN, which the
// client tries again for a while).
constexpr int kListenBacklog = 512;
// Clients turned away in one go while descriptors are short.
constexpr int kShedAtOnce = 64;

int ms_of(std::chrono::milliseconds d) {
  return static_cast<int>(std::clamp<int64_t>(d.count(), 1, 24 * 3600 * 1000));
}

bool out_of_descriptors(int err) { return err == EMFILE || err == ENFILE || err == ENOBUFS || err == ENOMEM; }

// A condition that can last (clients refused, descriptors short): said once
// when it begins and once when it ends, with how often it happened.
class Episode {
 public:
  bool begin() { return count_++ == 0; }
  bool active() const { return count_ != 0; }
  uint64_t end() {
    const uint64_t n = count_;
    count_ = 0;
    return n;
  }

 private:
  uint64_t count_ = 0;
};

}  // namespace

struct ServerImpl {
  Service* service = nullptr;
  SocketServer::Log log;
  ServerLimits limits;
  std::string path;
  int listen_fd = -1;
  int stop_pipe[2] = {-1, -1};
  // Held in reserve: when descriptors run out it is closed to accept a
  // waiting client and close it at once, so that the client learns it was
  // refused instead of waiting out its timeout.
  int spare_fd = -1;
  std::thread acceptor;

  struct Conn {
    int fd = -1;  // closed by its own thread when it ends (under mu)
    pid_t pid = 0;
    std::atomic<bool> done{false};
    std::thread thread;
    // The connection's region while its thread sleeps for a request with
    // pages held, for sweep_idle(); the thread takes it back (under
    // parked_mu) before it touches the region again.
    std::mutex parked_mu;
    ReplyRegion* parked = nullptr;
    // Whether its thread waits for the client's next request (no request
    // pending), and since when (steady clock, ns): at the connection limit
    // the longest-idle such connection makes room for a newcomer.
    std::atomic<bool> awaiting{false};
    std::atomic<int64_t> awaiting_since_ns{0};
    // The bytes the regions of this connection's process hold, shared by
    // its connections (region_cap bounds it).
    std::shared_ptr<std::atomic<int64_t>> region_bytes;
  };
  std::map<pid_t, std::weak_ptr<std::atomic<int64_t>>> region_bytes_of;  // under mu

  // The region account of `pid`'s connections (under mu).
  std::shared_ptr<std::atomic<int64_t>> region_account_locked(pid_t pid) {
    for (auto it = region_bytes_of.begin(); it != region_bytes_of.end();)
      it = it->second.expired() ? region_bytes_of.erase(it) : std::next(it);
    std::weak_ptr<std::atomic<int64_t>>& slot = region_bytes_of[pid];
    std::shared_ptr<std::atomic<int64_t>> account = slot.lock();
    if (account == nullptr) {
      account = std::make_shared<std::atomic<int64_t>>(0);
      slot = account;
    }
    return account;
  }
  std::mutex mu;
  std::list<Conn> conns;
  std::atomic<uint64_t> dropped_slow{0};  // connections dropped for not reading

  Episode short_of_fds, refused_full, refused_peer, no_thread, evicted_idle;

  void say(const std::string& line) {
    if (log) log(line);
  }

  // Joins the threads of connections that ended; how many there were.
  size_t reap_locked() {
    size_t n = 0;
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->done) {
        it->thread.join();
        it = conns.erase(it);
        ++n;
      } else {
        ++it;
      }
    }
    return n;
  }

  void reap() {
    size_t reaped;
    {
      std::lock_guard<std::mutex> lock(mu);
      reaped = reap_locked();
    }
    // Replies of dropped clients were freed: give their memory back to the
    // system, which the daemon's malloc settings would otherwise keep.
    if (reaped != 0 && dropped_slow.exchange(0) != 0) malloc_trim(0);
  }

  void open_spare() {
    if (spare_fd < 0) spare_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
  }

  // Descriptors have run out: turn the waiting clients away, each closed
  // at once, through the spare descriptor.
  void shed() {
    for (int i = 0; i < kShedAtOnce && spare_fd >= 0; ++i) {
      close(spare_fd);
      spare_fd = -1;
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) close(fd);
      open_spare();
      if (fd < 0) break;
    }
  }

  // Waits for a client (or the stop pipe) at most `ms`; false on stop.
  bool wait_for_client(int ms, bool listen) {
    struct pollfd pfd[2] = {{stop_pipe[0], POLLIN, 0}, {listen_fd, POLLIN, 0}};
    if (poll(pfd, listen ? 2 : 1, ms) < 0 && errno != EINTR) {
      say(std::string("poll: ") + std::strerror(errno));
      return false;
    }
    return pfd[0].revents == 0;
  }

  void accept_loop() {
    int backoff_ms = 0;  // non-zero while descriptors are short
    for (;;) {
      if (!wait_for_client(backoff_ms != 0 ? backoff_ms : kReapEveryMs, backoff_ms == 0)) return;
      reap();
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        const int err = errno;
        if (out_of_descriptors(err)) {
          if (short_of_fds.begin())
            say(std::string("accept: ") + std::strerror(err) +
                ": turning new clients away until descriptors are free");
          shed();
          backoff_ms = backoff_ms == 0 ? kBackoffFirstMs : std::min(2 * backoff_ms, kBackoffMaxMs);
        } else if (err != EINTR && err != EAGAIN && err != ECONNABORTED) {
          say(std::string("accept: ") + std::strerror(err));
          backoff_ms = kBackoffFirstMs;  // whatever it is, never spin on it
        }
        continue;
      }
      if (short_of_fds.active())
        say("accepting again (" + std::to_string(short_of_fds.end()) + " times short of descriptors)");
      backoff_ms = 0;
      open_spare();
      admit(fd);
    }
  }

  void admit(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || !platform::xport_peer_allowed(fd)) {
      close(fd);
      say("refused a client of another user");
      service->note_system_event("refused a client of another user");
      return;
    }
    std::lock_guard<std::mutex> lock(mu);
    // A connection whose client has closed it counts no more, though its
    // thread may not have seen that yet (a client that closes one and opens
    // the next is not refused for it). Its fd stays open while mu is held.
    size_t live = 0, of_peer = 0;
    Conn* idlest = nullptr;
    for (Conn& c : conns) {
      if (c.done || c.fd < 0) continue;
      struct pollfd pfd {
        c.fd, POLLIN | POLLRDHUP, 0
      };
      const bool ready = poll(&pfd, 1, 0) > 0;
      if (ready && (pfd.revents & (POLLRDHUP | POLLHUP)) != 0) continue;
      ++live;
      if (c.pid == cred.pid) ++of_peer;
      // One whose next request is arriving (readable), or whose client marks
      // it still reads a reply there, is not idle.
      bool idle = c.awaiting.load() && !(ready && (pfd.revents & POLLIN) != 0);
      if (idle) {
        std::lock_guard<std::mutex> l(c.parked_mu);
        idle = c.parked == nullptr || !c.parked->marked();
      }
      if (idle && (idlest == nullptr || c.awaiting_since_ns.load() < idlest->awaiting_since_ns.load()))
        idlest = &c;
    }
    // A newcomer within its process's limit is never locked out by idle
    // connections: at the connection limit the one idle longest, with no
    // request pending, is closed for it.
    if (live >= limits.max_connections && of_peer < limits.per_client && idlest != nullptr) {
      close_idle_for_newcomer(*idlest);
      --live;
      if (idlest->pid == cred.pid) --of_peer;
    } else if (evicted_idle.active() && live < limits.max_connections) {
      say("below the connection limit again (" + std::to_string(evicted_idle.end()) +
          " idle connections closed for newcomers)");
    }
    if (live >= limits.max_connections) {
      close(fd);
      if (refused_full.begin()) say("refusing clients: " + std::to_string(live) + " connections, the limit");
      return;
    }
    if (of_peer >= limits.per_client) {
      close(fd);
      if (refused_peer.begin())
        say("refusing clients: process " + std::to_string(cred.pid) + " holds " + std::to_string(of_peer) +
            " connections, the limit for one process");
      return;
    }
    if (refused_full.active())
      say("accepting again (" + std::to_string(refused_full.end()) + " refused, connection limit)");
    if (refused_peer.active())
      say("accepting again (" + std::to_string(refused_peer.end()) + " refused, limit for one process)");
    // Whatever a connection sends waits at most send_timeout to go out.
    struct timeval tv;
    const int64_t ms = ms_of(limits.send_timeout);
    tv.tv_sec = static_cast<time_t>(ms / 1000);
    tv.tv_usec = static_cast<suseconds_t>((ms % 1000) * 1000);
    (void)setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    const size_t max_frame = platform::xport_size_send_buffer(fd);
    Conn& c = conns.emplace_back();
    c.fd = fd;
    c.pid = cred.pid;
    c.region_bytes = region_account_locked(cred.pid);
    try {
      c.thread = std::thread([this, &c, fd, max_frame] {
        serve(c, fd, max_frame);
        std::lock_guard<std::mutex> l(mu);
        close(c.fd);
        c.fd = -1;
        c.done = true;
      });
      if (no_thread.active())
        say("serving again (" + std::to_string(no_thread.end()) + " clients without a thread)");
    } catch (const std::system_error& e) {
      // No thread to serve it (the process's thread limit): refused.
      if (no_thread.begin()) say(std::string("refusing clients: cannot start a thread: ") + e.what());
      close(fd);
      conns.pop_back();
    }
  }

  // Closes an idle connection (its thread waits for a request) to make room
  // for a newcomer, as the idle timeout would: its thread's receive ends,
  // the thread closes it, and the client finds it closed before it sends on
  // it again (or its send fails and it connects afresh). Under mu, so the
  // descriptor is still the connection's.
  void close_idle_for_newcomer(Conn& c) {
    c.awaiting = false;  // not chosen twice
    ::shutdown(c.fd, SHUT_RDWR);
    if (evicted_idle.begin()) {
      say("at the connection limit: closing the longest-idle connections for newcomers");
      service->note_system_event("at the connection limit: idle connections closed for newcomers");
    }
  }

  bool send_frame(int fd, const std::vector<uint8_t>& bytes) {
    return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }

  // One frame as header and payload side by side: the payload goes out from
  // where it lies, not copied behind a header first.
  bool send_frame(int fd, const fr::Frame& f) {
    uint8_t header[fr::kHeaderLen];
    if (!fr::encode_header(f, header)) return false;
    struct iovec iov[2] = {{header, sizeof header}, {const_cast<uint8_t*>(f.payload), f.payload_len}};
    struct msghdr msg {};
    msg.msg_iov = iov;
    msg.msg_iovlen = f.payload_len != 0 ? 2 : 1;
    return ::sendmsg(fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof header + f.payload_len);
  }

  void drop_slow(const char* what) {
    dropped_slow.fetch_add(1);
    say(std::string("dropped a client: ") + what);
  }

  // The next request on `fd`, in one blocking receive that the socket's
  // receive timeout bounds (set only when it changes, so a steady client
  // costs no call for it); what recv_with_fd() returns, or -1 when the
  // connection is to end (idle for the idle timeout, or an error). 0: the
  // client closed it, or the server is stopping (stop() shuts every
  // connection down).
  // With a reply region holding a reply's pages, these are freed once no
  // request came for the send timeout: a client that stops asking pins no
  // more memory than one that stops reading. While the client still reads
  // a reply there (its mark), they are kept, and looked at again each send
  // timeout until the connection has been idle for the idle timeout.
  ssize_t next_request(Conn& c, int fd, ReplyRegion& region, std::vector<uint8_t>& buf, int* passed,
                       std::chrono::milliseconds* timeout_set, bool coming) {
    auto idle_end = Clock::now() + limits.idle_timeout;
    bool whole = true;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(idle_end - Clock::now());
      if (!whole && left.count() <= 0) return -1;
      const auto base =
          region.holding() ? std::min(limits.idle_timeout, limits.send_timeout) : limits.idle_timeout;
      // A fresh wait takes the base as it is (the same from request to
      // request, so the option stays set); after a timeout, what is left.
      const auto want = std::chrono::milliseconds(ms_of(whole ? base : std::min(base, left)));
      whole = false;
      if (want != *timeout_set) {
        struct timeval tv;
        tv.tv_sec = static_cast<time_t>(want.count() / 1000);
        tv.tv_usec = static_cast<suseconds_t>((want.count() % 1000) * 1000);
        if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) return -1;
        *timeout_set = want;
      }
      const ssize_t n = receive(c, fd, region, buf, passed, coming);
      coming = false;
      if (n >= 0) return n;
      if (errno == EINTR) continue;
      if (errno != EAGAIN && errno != EWOULDBLOCK) return -1;
      if (region.holding() && region.release()) {
        idle_end = Clock::now() + limits.idle_timeout;
        whole = true;  // a fresh idle wait
      }
    }
  }

  // One receive. With pages held, the region is parked for sweep_idle()
  // while the thread sleeps in it; not when the client's spin showed its
  // next request is on its way (`coming`), the path a steady client takes.
  ssize_t receive(Conn& c, int fd, ReplyRegion& region, std::vector<uint8_t>& buf, int* passed, bool coming) {
    if (!region.holding() || coming) return recv_with_fd(fd, buf.data(), buf.size(), passed);
    {
      std::lock_guard<std::mutex> l(c.parked_mu);
      c.parked = &region;
    }
    const ssize_t n = recv_with_fd(fd, buf.data(), buf.size(), passed);
    const int err = errno;
    {
      std::lock_guard<std::mutex> l(c.parked_mu);
      c.parked = nullptr;
    }
    errno = err;
    return n;
  }

  // What the send timeout does to a connection waiting for a request with
  // pages held, done now to every such connection: their pages are freed,
  // except where the client marks it reads a reply.
  SweepCounts sweep_idle() {
    SweepCounts counts;
    std::lock_guard<std::mutex> lock(mu);
    for (Conn& c : conns) {
      std::lock_guard<std::mutex> l(c.parked_mu);
      if (c.parked == nullptr || !c.parked->holding()) continue;
      if (c.parked->release())
        ++counts.released;
      else
        ++counts.kept;
    }
    return counts;
  }

  // After a reply handed off to a client that spins: its next request is
  // looked for without sleeping, for the spin budget, by its count in the
  // region (no system call); the receive then finds it there or on its way.
  // True when the count moved: the request is on its way.
  bool spin_for_request(const ReplyRegion& region, uint32_t count_at_reply) {
    return platform::xport_spin_until(limits.spin, [&] { return region.request_count() != count_at_reply; });
  }

  // A reply that did not fit the region goes out in frames; on a connection
  // with a region its first frame is an empty part, so that the client's
  // one short receive there never meets a long frame.
  bool announce_frames(int fd, const fr::Frame& request) {
    fr::Frame r = fr::answer_to(request, fr::Kind::kReply);
    r.more = true;
    return send_frame(fd, r);
  }

  // True when the message is a well-formed offer of a reply region.
  static bool offer_of(const uint8_t* data, size_t len) {
    fr::Frame f;
    return fr::decode(data, len, &f) == fr::DecodeStatus::kOk && f.kind == fr::Kind::kRequest &&
           f.dst.service == fr::kRegionService && f.opcode == fr::kOpcOfferRegion;
  }

  // The answer to an offer: an empty reply when the region was taken, else
  // the errno why not (the client goes on with frames).
  bool answer_offer(int fd, const fr::Frame& f, int err, std::vector<uint8_t>* out) {
    if (err != 0) return fr::encode_error(f, static_cast<uint32_t>(err), out) && send_frame(fd, *out);
    return send_frame(fd, fr::answer_to(f, fr::Kind::kReply));
  }

  void serve(Conn& c, int fd, size_t max_frame) {
    std::vector<uint8_t> buf(fr::kMaxFrameLen + 1);
    std::vector<uint8_t> out;
    const size_t max_part = max_frame - fr::kHeaderLen;
    ReplyRegion region;  // this connection's alone; unmapped when it ends
    region.count_in(c.region_bytes);
    std::chrono::milliseconds timeout_set{0};  // the socket's receive timeout (0: none yet)
    bool spin_next = false;
    uint32_t count_at_reply = 0;
    CpuFollower follower(limits.follow_client_cpu);
    for (;;) {
      const bool coming = spin_next && spin_for_request(region, count_at_reply);
      spin_next = false;
      int passed = -1;
      c.awaiting_since_ns = Clock::now().time_since_epoch() / std::chrono::nanoseconds(1);
      c.awaiting = true;
      ssize_t n = next_request(c, fd, region, buf, &passed, &timeout_set, coming);
      c.awaiting = false;
      // A descriptor is kept only as the region of an offer.
      const bool offer = n > 0 && offer_of(buf.data(), static_cast<size_t>(n));
      if (passed >= 0 && !offer) close(passed);
      if (n <= 0) return;  // the client went away, or the connection idled out
      fr::Frame f;
      const fr::DecodeStatus st = fr::decode(buf.data(), static_cast<size_t>(n), &f);
      if (st != fr::DecodeStatus::kOk || f.kind != fr::Kind::kRequest) {
        const std::string why = st != fr::DecodeStatus::kOk ? fr::decode_status_name(st) : "not a request";
        say("dropped a client: bad frame (" + why + ")");
        service->note_system_event("dropped a client after a bad frame: " + why);
        return;
      }
      out.clear();
      if (offer) {
        int err = ECONNREFUSED;  // as a daemon that knows no regions answers
        if (limits.shared_replies)
          err = region.adopt(passed);
        else if (passed >= 0)
          close(passed);
        if (!answer_offer(fd, f, err, &out)) return;
        continue;
      }
      const bool ours = f.dst.node == wire::kServiceNode &&
                        (f.dst.service == wire::kServiceId || f.opcode == wire::diag::kOpcHistory);
      if (!ours) {
        if (!fr::encode_error(f, ECONNREFUSED, &out) || !send_frame(fd, out)) return;
        continue;
      }
      // Where neither side spins, the work for the request runs on the
      // client's CPU, which it leaves as it waits for the reply.
      if (region.active()) {
        if (f.cpu && limits.spin.count() == 0)
          follower.follow(region.client_cpu());
        else
          follower.release();
      }
      // With a region the service writes the reply in place: the client
      // reads nothing of it before the notice, for it is waiting for this
      // reply and holds no other from this connection.
      // Within what the client's regions may hold together.
      const size_t room = region.active() ? region.room_within(limits.region_cap) : 0;
      platform::ReplyBuffer reply =
          room != 0 ? platform::ReplyBuffer::over(region.storage(), room) : platform::ReplyBuffer();
      const bool answered = service->handle(
          platform::ServiceRequest{f.src.service, f.dst, f.opcode, f.payload, f.payload_len}, &reply);
      if (room != 0)  // whatever the service wrote there, its pages are held
        region.wrote(reply.written_over(region.storage()) ? fr::kRegionReplyOffset + reply.size() : 0);
      if (!answered) continue;  // no reply: the client's wait runs out
      if (reply.size() > fr::kMaxReplyLen) {
        if (!fr::encode_error(f, EMSGSIZE, &out) || !send_frame(fd, out)) return;
        continue;
      }
      // A reply written in the region goes out as its length alone; one that
      // outgrew it was moved to a buffer of its own and goes in frames.
      if (region.active() && reply.written_over(region.storage())) {
        const auto length = static_cast<uint32_t>(reply.size());
        if (f.handoff && region.hand_off(length)) {
          // Taken by the client's spin: no notice; it will spin back.
          spin_next = limits.spin.count() > 0;
          count_at_reply = region.request_count();
          continue;
        }
        uint8_t notice[fr::kHeaderLen + fr::kNoticeLen];
        if (!fr::encode_notice(f, length, notice)) return;
        if (::send(fd, notice, sizeof notice, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof notice)) {
          if (errno == EAGAIN) drop_slow("not reading its replies");
          return;
        }
        continue;
      }
      // A reply longer than a frame goes out in parts, back to back, each
      // within what this connection's send buffer carries. The whole reply
      // gets the send timeout: a client that reads it too slowly is dropped
      // and the reply freed.
      const auto deadline = Clock::now() + limits.send_timeout;
      if (region.active() && !announce_frames(fd, f)) {
        if (errno == EAGAIN) drop_slow("not reading its replies");
        return;
      }
      fr::Frame r = fr::answer_to(f, fr::Kind::kReply);
      size_t off = 0;
      do {
        const size_t part = std::min(reply.size() - off, max_part);
        r.payload = reply.data() + off;
        r.payload_len = static_cast<uint32_t>(part);
        r.more = off + part < reply.size();
        if (!send_frame(fd, r)) {
          if (errno == EAGAIN) drop_slow("not reading its replies");
          return;  // otherwise the client went away
        }
        off += part;
        if (r.more && Clock::now() > deadline) return drop_slow("reading its reply too slowly");
      } while (off < reply.size());
    }
  }

  void stop() {
    if (stop_pipe[1] >= 0) {
      char b = 1;
      (void)!write(stop_pipe[1], &b, 1);
    }
    if (acceptor.joinable()) acceptor.join();
    {
      std::lock_guard<std::mutex> lock(mu);
      for (Conn& c : conns)
        if (c.fd >= 0) shutdown(c.fd, SHUT_RDWR);
    }
    // The threads take the lock to close their connection on the way out.
    for (Conn& c : conns) c.thread.join();
    conns.clear();
    if (listen_fd >= 0) {
      close(listen_fd);
      unlink(path.c_str());
    }
    for (int* p : {&stop_pipe[0], &stop_pipe[1], &spare_fd})
      if (*p >= 0) close(*p);
    listen_fd = stop_pipe[0] = stop_pipe[1] = spare_fd = -1;
  }
};

std::unique_ptr<SocketServer> SocketServer::start(Service& service, const std::string& run_dir, Log log,
                                                  std::string* error, const ServerLimits& limits) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<SocketServer> {
    if (error) *error = why;
    return nullptr;
  };
  std::string why;
  if (!platform::xport_check_run_dir(run_dir, &why)) return fail(why);
  auto impl = std::make_unique<ServerImpl>();
  impl->service = &service;
  impl->log = std::move(log);
  impl->limits = limits;
  if (impl->limits.max_connections == 0 || impl->limits.per_client == 0)
    return fail("connection limits must be at least 1");
  impl->path = platform::xport_socket_path(run_dir, wire::kServiceNode);
  struct sockaddr_un sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sun_family = AF_UNIX;
  if (impl->path.size() >= sizeof sa.sun_path) return fail("socket path too long: " + impl->path);
  std::memcpy(sa.sun_path, impl->path.c_str(), impl->path.size() + 1);

  struct stat st;
  if (lstat(impl->path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode)) return fail(impl->path + " exists and is not a socket");
    int probe = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (probe >= 0 && connect(probe, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) == 0) {
      close(probe);
      return fail("another daemon is listening on " + impl->path);
    }
    if (probe >= 0) close(probe);
    unlink(impl->path.c_str());  // left by a daemon that died
  }
  // What the server keeps is open before its socket takes a connection: a
  // client (or a supervisor) that reaches it finds it whole.
  impl->open_spare();
  if (pipe2(impl->stop_pipe, O_CLOEXEC) != 0) {
    impl->stop();
    return fail(std::string("pipe: ") + std::strerror(errno));
  }
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    impl->stop();
    return fail(std::string("socket: ") + std::strerror(errno));
  }
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0 ||
      chmod(impl->path.c_str(), 0600) != 0 || listen(fd, kListenBacklog) != 0) {
    const std::string e = std::strerror(errno);
    close(fd);
    impl->stop();
    return fail("cannot listen on " + impl->path + ": " + e);
  }
  impl->listen_fd = fd;
  // Never blocks in accept: a client that gave up between poll and accept
  // leaves nothing to wait for.
  (void)fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  ServerImpl* p = impl.get();
  impl->acceptor = std::thread([p] { p->accept_loop(); });
  return std::unique_ptr<SocketServer>(new SocketServer(std::move(impl)));
}

SocketServer::SocketServer(std::unique_ptr<ServerImpl> impl) : impl_(std::move(impl)) {}
SocketServer::~SocketServer() { impl_->stop(); }
const std::string& SocketServer::socket_path() const { return impl_->path; }
SweepCounts SocketServer::sweep_idle() { return impl_->sweep_idle(); }

}  // namespace tallix::sim
