/*
 * Moves one connection's bytes between the HTTP library and a plain socket or TLS session, with a
 * poll bounding each wait for the client. Incoming bytes pass from receive() into buf_, and read()
 * hands them out while charging them to the request's budget. Outgoing bytes go straight to the
 * socket or session, in pieces the caller continues. The waits use the deadlines set by
 * next_request(), so that call comes before a request's reads and its answer's writes.
 */
#include "socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tallix::exporter {

namespace {

// True also when poll reports only a hang-up or error: the recv or send that follows then returns
// the actual outcome. A timeout and a failed poll both give false.
bool wait_for(int sock, short events, std::chrono::milliseconds timeout) {
  pollfd p{sock, events, 0};
  int ms = static_cast<int>(timeout.count());
  for (;;) {
    int n = ::poll(&p, 1, ms);
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// For a family other than IPv4 or IPv6, `ip` becomes empty and `port` keeps the caller's value.
void address_of(const sockaddr_storage& ss, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (ss.ss_family == AF_INET) {
    const auto& a = reinterpret_cast<const sockaddr_in&>(ss);
    inet_ntop(AF_INET, &a.sin_addr, text, sizeof text);
    port = ntohs(a.sin_port);
  } else if (ss.ss_family == AF_INET6) {
    const auto& a = reinterpret_cast<const sockaddr_in6&>(ss);
    inet_ntop(AF_INET6, &a.sin6_addr, text, sizeof text);
    port = ntohs(a.sin6_port);
  }
  ip = text;
}

}  // namespace

bool wait_readable(int sock, std::chrono::milliseconds timeout) { return wait_for(sock, POLLIN, timeout); }

std::chrono::milliseconds time_left(Deadline deadline) {
  // Rounded up, so 0.3 ms left becomes a 1 ms poll; rounding down would give 0 and end the wait
  // early.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

BudgetedSocketStream::BudgetedSocketStream(int sock, size_t request_budget,
                                           std::chrono::milliseconds write_timeout, std::string received,
                                           ssl_st* tls)
    : sock_(sock),
      tls_(tls),
      budget_(request_budget),
      write_timeout_(write_timeout),
      buf_(std::move(received)) {}

std::string BudgetedSocketStream::take_buffered() {
  std::string rest = buf_.substr(buf_pos_);
  // What the TLS session decrypted beyond: the socket's poll does not show it.
  char chunk[4096];
  // SSL_pending counts bytes already decrypted, so these reads need nothing more from the socket.
  // The size is checked before each chunk, so the last one may carry `rest` past the budget.
  while (tls_ != nullptr && SSL_pending(tls_) > 0 && rest.size() < budget_) {
    const int n = SSL_read(tls_, chunk, sizeof chunk);
    if (n <= 0) break;
    rest.append(chunk, static_cast<size_t>(n));
  }
  buf_.clear();
  buf_pos_ = 0;
  return rest;
}

bool BudgetedSocketStream::is_readable() const {
  return has_buffered() || (tls_ != nullptr && SSL_pending(tls_) > 0) ||
         wait_for(sock_, POLLIN, time_left(deadline_));
}

// Returns the byte count, 0 when the peer closed in order, or -1 on an error or a passed deadline.
ssize_t BudgetedSocketStream::receive(char* chunk, size_t size) {
  if (tls_ == nullptr) {
    if (!wait_for(sock_, POLLIN, time_left(deadline_))) return -1;
    ssize_t n;
    do {
      n = ::recv(sock_, chunk, size, 0);
    } while (n < 0 && errno == EINTR);
    return n;
  }
  // Tries the session before polling, because it may already hold decrypted data. SSL_get_error
  // also looks at the thread's error queue, so a stale entry left there could turn a plain "want
  // read" into a failure. A TLS read may need to write as well, hence the POLLOUT wait.
  for (;;) {
    ERR_clear_error();
    const int n = SSL_read(tls_, chunk, static_cast<int>(size));
    if (n > 0) return n;
    const int e = SSL_get_error(tls_, n);
    if (e == SSL_ERROR_WANT_READ) {
      if (!wait_for(sock_, POLLIN, time_left(deadline_))) return -1;
    } else if (e == SSL_ERROR_WANT_WRITE) {
      if (!wait_for(sock_, POLLOUT, time_left(deadline_))) return -1;
    } else {
      ERR_clear_error();
      return e == SSL_ERROR_ZERO_RETURN ? 0 : -1;
    }
  }
}

bool BudgetedSocketStream::is_writable() const {
  return wait_for(sock_, POLLOUT, std::min(write_timeout_, time_left(answer_deadline_)));
}

ssize_t BudgetedSocketStream::read(char* ptr, size_t size) {
  if (size == 0) return 0;
  if (used_ >= budget_) {
    exhausted_ = true;
    return -1;
  }
  // The budget counts bytes handed out, not bytes received. With a budget of 100 and 90 used, a
  // read of 50 gets 10; the next read sets exhausted_ and returns -1.
  size = std::min(size, budget_ - used_);
  if (!has_buffered()) {
    char chunk[4096];
    const ssize_t n = receive(chunk, sizeof chunk);
    if (n <= 0) return n;
    // Replaces the buffer only once it is fully consumed, so no unread byte is lost.
    buf_.assign(chunk, static_cast<size_t>(n));
    buf_pos_ = 0;
  }
  size_t n = std::min(size, buf_.size() - buf_pos_);
  std::memcpy(ptr, buf_.data() + buf_pos_, n);
  buf_pos_ += n;
  used_ += n;
  return static_cast<ssize_t>(n);
}
ssize_t BudgetedSocketStream::write(const char* ptr, size_t size) {
  if (size == 0) return 0;
  if (tls_ != nullptr) {
    for (;;) {
      ERR_clear_error();
      // The 1 MiB cap keeps the length within int. A retry passes the same pointer and length, as
      // SSL_write requires after a "want" result.
      const int n = SSL_write(tls_, ptr, static_cast<int>(std::min<size_t>(size, 1 << 20)));
      if (n > 0) return n;  // partial writes are on: the library writes the rest
      const int e = SSL_get_error(tls_, n);
      const auto events = static_cast<short>(e == SSL_ERROR_WANT_WRITE  ? POLLOUT
                                             : e == SSL_ERROR_WANT_READ ? POLLIN
                                                                        : 0);
      ERR_clear_error();
      if (events == 0 || !wait_for(sock_, events, std::min(write_timeout_, time_left(answer_deadline_))))
        return -1;
    }
  }
  for (;;) {
    if (!is_writable()) return -1;
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a SIGPIPE that would
    // end the process. MSG_DONTWAIT keeps a send larger than the free buffer space from blocking
    // after the poll.
    ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;  // the HTTP library writes the rest in further calls
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

void BudgetedSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // When the lookup fails, `ip` and `port` keep the caller's values.
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) address_of(ss, ip, port);
}

void BudgetedSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) address_of(ss, ip, port);
}

}  // namespace tallix::exporter
