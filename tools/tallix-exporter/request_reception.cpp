#include "request_reception.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>

#include "early_answer.h"

namespace tallix::exporter {

namespace {

using Clock = std::chrono::steady_clock;

constexpr char kRefusal[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
    "Connection: close\r\n\r\ntoo many connections\n";

// The poll slice: how late a stop is seen at worst.
constexpr std::chrono::milliseconds kSlice{100};

// The time of a round the connections of suspect clients may take, once
// the others are served: a flood of them slows the others by this much a
// round at most.
constexpr std::chrono::milliseconds kSuspectShare{2};

// How long a connection whose request was refused early lingers for the
// client to take its answer and close.
constexpr std::chrono::milliseconds kLinger{1000};

// The client's address without its port: what tells clients apart.
std::string peer_address(int sock) {
  sockaddr_storage a{};
  socklen_t len = sizeof a;
  if (::getpeername(sock, reinterpret_cast<sockaddr*>(&a), &len) != 0) return "";
  char text[INET6_ADDRSTRLEN] = "";
  if (a.ss_family == AF_INET)
    (void)::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&a)->sin_addr, text, sizeof text);
  else if (a.ss_family == AF_INET6)
    (void)::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&a)->sin6_addr, text, sizeof text);
  return text;
}

void close_socket(int sock) {
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
}

// Closes a connection, telling a TLS peer first (without waiting for its
// answer).
void close_connection(Connection& c) {
  if (c.tls && c.handshake_done) (void)SSL_shutdown(c.tls.get());
  c.tls.reset();
  close_socket(c.sock);
  c.sock = -1;
}

// What a plain HTTP client gets from the TLS listener.
constexpr char kPlainToTls[] =
    "HTTP/1.0 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\nConnection: close\r\n\r\n"
    "400 bad request: this server speaks HTTPS; the client sent plain HTTP\n";

// Sends what it can of `data` without waiting, over TLS when the
// connection has it.
void send_now(Connection& c, std::string_view data) {
  if (c.tls && c.handshake_done) {
    (void)SSL_write(c.tls.get(), data.data(), static_cast<int>(data.size()));
    return;
  }
  (void)::send(c.sock, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

}  // namespace

RequestReception::RequestReception(Limits limits, Ready ready)
    : limits_(std::move(limits)), ready_(std::move(ready)) {
  if (limits_.max_connections == 0) limits_.max_connections = 1;
  if (::pipe2(wake_fds_, O_CLOEXEC | O_NONBLOCK) != 0) wake_fds_[0] = wake_fds_[1] = -1;
  thread_ = std::thread([this] { run(); });
}

RequestReception::~RequestReception() {
  stop();
  for (int fd : wake_fds_)
    if (fd >= 0) ::close(fd);
}

void RequestReception::wake() {
  char b = 1;
  if (wake_fds_[1] >= 0) (void)!::write(wake_fds_[1], &b, 1);
}

void RequestReception::adopt(int sock) {
  {
    // The accepting thread waits while the inbox is full, leaving the rest
    // of a burst in the kernel's accept queue, in the order it came. The
    // inbox holds four times the limit, so that the newcomers of other
    // clients are seen behind a burst of a suspect one's.
    std::string peer = peer_address(sock);
    std::unique_lock<std::mutex> lock(mu_);
    while (!stopping_ && new_socks_.size() >= 4 * limits_.max_connections) {
      wake();
      inbox_room_.wait_for(lock, kSlice);
    }
    if (!stopping_) {
      new_socks_.push_back(Newcomer{sock, std::move(peer)});
      sock = -1;
    }
  }
  if (sock >= 0) close_socket(sock);
  wake();
}

void RequestReception::finish(Connection c, bool keep) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    --in_service_;
    if (keep && !stopping_) {
      resumed_.push_back(std::move(c));
      c.sock = -1;  // NOLINT(bugprone-use-after-move): the handle now belongs to the moved-to one
    }
  }
  if (c.sock >= 0) close_connection(c);
  wake();
}

void RequestReception::stop() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  inbox_room_.notify_all();
  wake();
  if (thread_.joinable()) thread_.join();
}

// Puts a connection among the waiting ones, making room first when the
// limit is reached. Runs on the reception's thread.
void RequestReception::place(Connection c, bool is_new, bool suspect) {
  if (is_new) {
    size_t busy;
    {
      std::lock_guard<std::mutex> lock(mu_);
      busy = in_service_;
    }
    if (waiting_.size() + busy >= limits_.max_connections) {
      note_full(waiting_.empty());
      if (waiting_.empty()) {
        // Over TLS nothing can be said before a handshake: the client sees
        // the connection closed.
        if (!limits_.tls) (void)::send(c.sock, kRefusal, sizeof kRefusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        close_socket(c.sock);
        return;
      }
      // The client address holding the most waiting connections gives one
      // up first; of its connections, the least far along, then the oldest.
      std::map<std::string, size_t> held;
      for (const Waiting& w : waiting_) ++held[w.c.peer];
      auto victim =
          std::min_element(waiting_.begin(), waiting_.end(), [&](const Waiting& a, const Waiting& b) {
            const size_t ha = held[a.c.peer], hb = held[b.c.peer];
            if (ha != hb) return ha > hb;
            const Progress pa = progress(a), pb = progress(b);
            return pa != pb ? pa < pb : a.since < b.since;
          });
      close_connection(victim->c);
      waiting_.erase(victim);
    }
    if (limits_.tls) {
      SSL* ssl = SSL_new(limits_.tls);
      if (ssl == nullptr || SSL_set_fd(ssl, c.sock) != 1 ||
          ::fcntl(c.sock, F_SETFL, ::fcntl(c.sock, F_GETFL) | O_NONBLOCK) != 0) {
        if (ssl != nullptr) SSL_free(ssl);
        close_socket(c.sock);
        return;
      }
      c.tls = TlsSession(ssl, SSL_free);
    }
  }
  Waiting w{std::move(c), Clock::now(), false};
  if (w.c.tls && !w.c.handshake_done) {
    w.c.deadline = w.since + limits_.handshake_timeout;
  } else if (w.c.received.empty()) {
    w.c.deadline = w.since + limits_.idle_timeout;
  } else {
    w.started = true;
    w.c.deadline = w.since + limits_.request_timeout;
  }
  if (is_new && !suspect) {
    // What the client has sent already is read at once, so that its
    // progress counts for the newcomers that follow: of a burst of new
    // connections at the limit, a scraper whose hello or request is in is
    // not dropped for the ones that sent nothing.
    bool drop = false;
    read_from(w, &drop);
    if (drop) {
      close_connection(w.c);
      return;
    }
    look_again_ = true;
  }
  waiting_.push_back(std::move(w));
}

void RequestReception::take_inbox() {
  std::vector<Newcomer> socks;
  std::vector<Connection> resumed;
  {
    std::lock_guard<std::mutex> lock(mu_);
    socks.swap(new_socks_);
    resumed.swap(resumed_);
  }
  // A quarter of the limit at most joins between two polls, so that a burst
  // of new connections that send nothing cannot drop a newcomer before the
  // poll has seen what it sent; those of suspect clients come last.
  const auto by_suspect = std::stable_partition(socks.begin(), socks.end(), [this](const Newcomer& n) {
    return !limits_.suspect || !limits_.suspect(n.peer);
  });
  const size_t trusted = static_cast<size_t>(by_suspect - socks.begin());
  const size_t batch = std::min(socks.size(), std::max<size_t>(1, limits_.max_connections / 4));
  if (batch < socks.size()) {
    std::lock_guard<std::mutex> lock(mu_);
    // Those left keep their place in front of any that came meanwhile.
    new_socks_.insert(new_socks_.begin(),
                      std::make_move_iterator(socks.begin() + static_cast<std::ptrdiff_t>(batch)),
                      std::make_move_iterator(socks.end()));
    look_again_ = true;
  }
  socks.resize(batch);
  inbox_room_.notify_all();
  for (Connection& c : resumed) place(std::move(c), false);
  for (size_t i = 0; i < socks.size(); ++i) {
    Connection c;
    c.sock = socks[i].sock;
    c.peer = std::move(socks[i].peer);
    place(std::move(c), true, /*suspect=*/i >= trusted);
  }
}

void RequestReception::note_full(bool refused) {
  const auto now = Clock::now();
  if (full_.dropped + full_.refused == 0) {
    full_.first = now;
    if (limits_.log)
      limits_.log("connection limit (" + std::to_string(limits_.max_connections) +
                  ") reached: newcomers take the place of waiting connections, or are refused when every "
                  "one is being answered; said again, with the counts, when it ends");
  }
  ++(refused ? full_.refused : full_.dropped);
  full_.last = now;
}

void RequestReception::end_quiet_episode(Clock::time_point now) {
  if (full_.dropped + full_.refused == 0 || now - full_.last < limits_.quiet_ends_episode) return;
  if (limits_.log) {
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(full_.last - full_.first);
    limits_.log("connection limit no longer reached: " + std::to_string(full_.dropped) +
                " waiting connections closed for newcomers, " + std::to_string(full_.refused) +
                " newcomers refused, over " + std::to_string(secs.count()) + " s");
  }
  full_ = Full{};
}

// Moves a TLS handshake on; true once it is done. A plain HTTP request is
// answered in plain text and the connection dropped.
bool RequestReception::tls_handshake(Waiting& w, bool* drop) {
  ERR_clear_error();
  const int r = SSL_accept(w.c.tls.get());
  w.wants_write = false;
  if (r == 1) {
    // The request's own deadlines begin now.
    w.c.handshake_done = true;
    w.c.deadline = Clock::now() + limits_.idle_timeout;
    return true;
  }
  const int e = SSL_get_error(w.c.tls.get(), r);
  if (e == SSL_ERROR_WANT_READ) return false;
  if (e == SSL_ERROR_WANT_WRITE) {
    w.wants_write = true;
    return false;
  }
  if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_HTTP_REQUEST)
    (void)::send(w.c.sock, kPlainToTls, sizeof kPlainToTls - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  ERR_clear_error();
  *drop = true;
  return false;
}

RequestReception::Progress RequestReception::progress(const Waiting& w) {
  if (w.answered) return Progress::kNothing;
  if (w.c.tls && !w.c.handshake_done) {
    // The server writes its part once the client's hello is whole.
    BIO* out = SSL_get_wbio(w.c.tls.get());
    return out != nullptr && BIO_number_written(out) > 0 ? Progress::kHandshaking : Progress::kNothing;
  }
  if (w.started || !w.c.received.empty()) return Progress::kRequest;
  return w.c.tls || w.c.served > 0 ? Progress::kIdle : Progress::kNothing;
}

void RequestReception::read_from(Waiting& w, bool* drop) {
  char chunk[4096];
  if (w.c.tls && !w.c.handshake_done && !tls_handshake(w, drop)) return;
  // One read of the socket, or of the TLS session (all it has decrypted).
  auto receive = [&](size_t cap) -> ssize_t {
    if (!w.c.tls) return ::recv(w.c.sock, chunk, cap, MSG_DONTWAIT);
    ERR_clear_error();
    const int n = SSL_read(w.c.tls.get(), chunk, static_cast<int>(cap));
    if (n > 0) return n;
    const int e = SSL_get_error(w.c.tls.get(), n);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) {
      errno = EAGAIN;
      return -1;
    }
    ERR_clear_error();
    return 0;  // closed, or broken: dropped alike
  };
  if (w.answered) {
    // What the client still sends of a refused request is read and dropped
    // until it closes or the linger ends.
    ssize_t n = receive(sizeof chunk);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) *drop = true;
    return;
  }
  for (;;) {
    size_t room =
        limits_.request_budget > w.c.received.size() ? limits_.request_budget - w.c.received.size() : 0;
    ssize_t n = receive(std::min(sizeof chunk, room + 1));
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
    if (n <= 0) {
      *drop = true;
      return;
    }
    if (!w.started) {
      w.started = true;
      w.c.deadline = Clock::now() + limits_.request_timeout;
    }
    w.c.received.append(chunk, static_cast<size_t>(n));
    // A TLS session may hold more than the socket shows to poll.
    if (!w.c.tls || SSL_pending(w.c.tls.get()) <= 0 || w.c.received.size() > limits_.request_budget) return;
  }
}

// A request refused by its request line is answered here at once; the
// connection then only lingers, its further bytes read and dropped, so that
// closing it with unread bytes does not reset it before the client has read
// the answer.
void RequestReception::answer_early(Waiting& w, Clock::time_point now) {
  const std::string_view answer = early_answer(w.c.received, limits_.metrics_path);
  if (answer.empty()) return;
  send_now(w.c, answer);
  if (w.c.tls) (void)SSL_shutdown(w.c.tls.get());
  ::shutdown(w.c.sock, SHUT_WR);
  w.answered = true;
  w.c.received.clear();
  w.c.received.shrink_to_fit();
  w.c.deadline = now + std::min<Clock::duration>(kLinger, limits_.request_timeout);
}

void RequestReception::run() {
  std::vector<pollfd> fds;
  std::vector<char> drops;
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (stopping_) break;
    }
    take_inbox();

    auto now = Clock::now();
    // Newcomers read at their placement may hold a whole request already.
    auto wait = look_again_ ? std::chrono::milliseconds(0) : kSlice;
    look_again_ = false;
    fds.clear();
    fds.push_back(pollfd{wake_fds_[0], POLLIN, 0});
    for (const Waiting& w : waiting_) {
      fds.push_back(pollfd{w.c.sock, static_cast<short>(w.wants_write ? POLLIN | POLLOUT : POLLIN), 0});
      wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(
                                std::max(w.c.deadline - now, Clock::duration(0))));
    }
    int n = ::poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (n < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) {
      char drain[64];
      while (::read(wake_fds_[0], drain, sizeof drain) > 0) {
      }
    }

    // Waiting connections are read in the order they were polled, those of
    // suspect clients (limits_.suspect) after all others and only for
    // kSuspectShare of the time, the rest at the next round (which then
    // does not wait); new ones from the inbox come after the next poll.
    drops.assign(waiting_.size(), 0);
    if (n > 0) {
      std::map<std::string, bool> suspects;  // this round's answers, one a client
      auto suspect = [&](const std::string& peer) {
        if (!limits_.suspect) return false;
        auto it = suspects.find(peer);
        if (it == suspects.end()) it = suspects.emplace(peer, limits_.suspect(peer)).first;
        return it->second;
      };
      const auto begun = Clock::now();
      for (int pass = 0; pass < 2; ++pass) {
        for (size_t i = 0; i < waiting_.size(); ++i) {
          if (fds[i + 1].revents == 0 || suspect(waiting_[i].c.peer) != (pass == 1)) continue;
          if (pass == 1 && Clock::now() - begun > kSuspectShare) {
            look_again_ = true;
            continue;
          }
          bool drop = false;
          read_from(waiting_[i], &drop);
          drops[i] = drop ? 1 : 0;
        }
      }
    }
    now = Clock::now();
    end_quiet_episode(now);
    std::vector<Waiting> keep;
    keep.reserve(waiting_.size());
    for (size_t i = 0; i < waiting_.size(); ++i) {
      Waiting& w = waiting_[i];
      bool drop = drops[i] != 0;
      if (!drop && !w.answered) answer_early(w, now);
      if (!drop && !w.answered && request_ready(w.c.received, limits_.request_budget)) {
        {
          std::lock_guard<std::mutex> lock(mu_);
          ++in_service_;
        }
        ready_(std::move(w.c));
        continue;
      }
      if (drop || now >= w.c.deadline) {
        close_connection(w.c);
        continue;
      }
      keep.push_back(std::move(w));
    }
    waiting_.swap(keep);
  }
  for (Waiting& w : waiting_) close_connection(w.c);
  waiting_.clear();
  std::lock_guard<std::mutex> lock(mu_);
  for (const Newcomer& n : new_socks_) close_socket(n.sock);
  for (Connection& c : resumed_) close_connection(c);
  new_socks_.clear();
  resumed_.clear();
}

}  // namespace tallix::exporter
