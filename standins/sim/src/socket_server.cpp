// The simulated switch behind a Unix SOCK_SEQPACKET socket.
#include "tallix_sim/socket_server.h"

#include <fcntl.h>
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
#include <mutex>
#include <thread>
#include <vector>

#include "tallix_platform/xport_frame.h"
#include "tallix_platform/xport_socket.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace fr = platform::frame;

namespace {
constexpr size_t kMaxConnections = 128;
}

struct ServerImpl {
  Service* service = nullptr;
  SocketServer::Log log;
  std::string path;
  int listen_fd = -1;
  int stop_pipe[2] = {-1, -1};
  std::thread acceptor;

  struct Conn {
    int fd = -1;
    std::atomic<bool> done{false};
    std::thread thread;
  };
  std::mutex mu;
  std::list<Conn> conns;

  void say(const std::string& line) {
    if (log) log(line);
  }

  void reap_locked() {
    for (auto it = conns.begin(); it != conns.end();) {
      if (it->done) {
        it->thread.join();
        close(it->fd);
        it = conns.erase(it);
      } else {
        ++it;
      }
    }
  }

  void accept_loop() {
    for (;;) {
      struct pollfd pfd[2] = {{listen_fd, POLLIN, 0}, {stop_pipe[0], POLLIN, 0}};
      if (poll(pfd, 2, -1) < 0) {
        if (errno == EINTR) continue;
        say(std::string("poll: ") + std::strerror(errno));
        return;
      }
      if (pfd[1].revents != 0) return;
      if ((pfd[0].revents & POLLIN) == 0) continue;
      int fd = accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno != EINTR && errno != EAGAIN && errno != ECONNABORTED) say(std::string("accept: ") + std::strerror(errno));
        continue;
      }
      if (!platform::xport_peer_allowed(fd)) {
        close(fd);
        say("refused a client of another user");
        service->note_system_event("refused a client of another user");
        continue;
      }
      std::lock_guard<std::mutex> lock(mu);
      reap_locked();
      if (conns.size() >= kMaxConnections) {
        close(fd);
        say("refused a client: too many connections");
        continue;
      }
      // Replies may be far larger than a socket's default send buffer allows
      // one message to be.
      int size = static_cast<int>(2 * fr::kMaxFrameLen);
      (void)setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
      Conn& c = conns.emplace_back();
      c.fd = fd;
      c.thread = std::thread([this, &c] {
        serve(c.fd);
        c.done = true;
      });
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
    struct msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = f.payload_len != 0 ? 2 : 1;
    return ::sendmsg(fd, &msg, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof header + f.payload_len);
  }

  void serve(int fd) {
    std::vector<uint8_t> buf(fr::kMaxFrameLen + 1);
    std::vector<uint8_t> out;
    for (;;) {
      // A blocking receive: stop() shuts every connection down, which ends
      // it (as if the client had gone).
      ssize_t n = ::recv(fd, buf.data(), buf.size(), MSG_TRUNC);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;  // the client went away
      fr::Frame f;
      const fr::DecodeStatus st = fr::decode(buf.data(), static_cast<size_t>(n), &f);
      if (st != fr::DecodeStatus::kOk || f.kind != fr::Kind::kRequest) {
        const std::string why = st != fr::DecodeStatus::kOk ? fr::decode_status_name(st) : "not a request";
        say("dropped a client: bad frame (" + why + ")");
        service->note_system_event("dropped a client after a bad frame: " + why);
        return;
      }
      out.clear();
      const bool ours = f.dst.node == wire::kServiceNode &&
                        (f.dst.service == wire::kServiceId || f.opcode == wire::diag::kOpcHistory);
      if (!ours) {
        if (!fr::encode_error(f, ECONNREFUSED, &out) || !send_frame(fd, out)) return;
        continue;
      }
      platform::ReplyBuffer reply;
      if (!service->handle(platform::ServiceRequest{f.src.service, f.dst, f.opcode, f.payload, f.payload_len}, &reply))
        continue;  // no reply: the client's wait runs out
      if (reply.size() > fr::kMaxReplyLen) {
        if (!fr::encode_error(f, EMSGSIZE, &out) || !send_frame(fd, out)) return;
        continue;
      }
      // A reply longer than a frame goes out in parts, back to back.
      fr::Frame r;
      r.kind = fr::Kind::kReply;
      r.src = f.dst;
      r.dst = f.src;
      r.opcode = f.opcode;
      r.token = f.token;
      size_t off = 0;
      do {
        const size_t part = std::min(reply.size() - off, fr::kMaxPayloadLen);
        r.payload = reply.data() + off;
        r.payload_len = static_cast<uint32_t>(part);
        r.more = off + part < reply.size();
        if (!send_frame(fd, r)) return;
        off += part;
      } while (off < reply.size());
    }
  }

  void stop() {
    if (stop_pipe[1] >= 0) {
      char b = 1;
      (void)!write(stop_pipe[1], &b, 1);
    }
    if (acceptor.joinable()) acceptor.join();
    std::lock_guard<std::mutex> lock(mu);
    for (Conn& c : conns) shutdown(c.fd, SHUT_RDWR);
    for (Conn& c : conns) {
      c.thread.join();
      close(c.fd);
    }
    conns.clear();
    if (listen_fd >= 0) {
      close(listen_fd);
      unlink(path.c_str());
    }
    for (int& p : stop_pipe)
      if (p >= 0) close(p);
    listen_fd = stop_pipe[0] = stop_pipe[1] = -1;
  }
};

std::unique_ptr<SocketServer> SocketServer::start(Service& service, const std::string& run_dir, Log log,
                                                  std::string* error) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<SocketServer> {
    if (error) *error = why;
    return nullptr;
  };
  std::string why;
  if (!platform::xport_check_run_dir(run_dir, &why)) return fail(why);
  auto impl = std::make_unique<ServerImpl>();
  impl->service = &service;
  impl->log = std::move(log);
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
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
  if (bind(fd, reinterpret_cast<struct sockaddr*>(&sa), sizeof sa) != 0 || chmod(impl->path.c_str(), 0600) != 0 ||
      listen(fd, 64) != 0) {
    const std::string e = std::strerror(errno);
    close(fd);
    return fail("cannot listen on " + impl->path + ": " + e);
  }
  impl->listen_fd = fd;
  if (pipe2(impl->stop_pipe, O_CLOEXEC) != 0) {
    impl->stop();
    return fail(std::string("pipe: ") + std::strerror(errno));
  }
  ServerImpl* p = impl.get();
  impl->acceptor = std::thread([p] { p->accept_loop(); });
  return std::unique_ptr<SocketServer>(new SocketServer(std::move(impl)));
}

SocketServer::SocketServer(std::unique_ptr<ServerImpl> impl) : impl_(std::move(impl)) {}
SocketServer::~SocketServer() { impl_->stop(); }
const std::string& SocketServer::socket_path() const { return impl_->path; }

}  // namespace tallix::sim
