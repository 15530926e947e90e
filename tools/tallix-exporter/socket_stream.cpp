#include "socket_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace tallix::exporter {

namespace {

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
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() > 0 ? left : std::chrono::milliseconds(0);
}

BudgetedSocketStream::BudgetedSocketStream(int sock, size_t request_budget,
                                           std::chrono::milliseconds write_timeout, std::string received)
    : sock_(sock), budget_(request_budget), write_timeout_(write_timeout), buf_(std::move(received)) {}

std::string BudgetedSocketStream::take_buffered() {
  std::string rest = buf_.substr(buf_pos_);
  buf_.clear();
  buf_pos_ = 0;
  return rest;
}

bool BudgetedSocketStream::is_readable() const {
  return has_buffered() || wait_for(sock_, POLLIN, time_left(deadline_));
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
  size = std::min(size, budget_ - used_);
  if (!has_buffered()) {
    if (!wait_for(sock_, POLLIN, time_left(deadline_))) return -1;
    char chunk[4096];
    ssize_t n;
    do {
      n = ::recv(sock_, chunk, sizeof chunk, 0);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return n;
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
  for (;;) {
    if (!is_writable()) return -1;
    ssize_t n = ::send(sock_, ptr, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return n;  // the HTTP library writes the rest in further calls
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
  }
}

void BudgetedSocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) address_of(ss, ip, port);
}

void BudgetedSocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&ss), &len) == 0) address_of(ss, ip, port);
}

}  // namespace tallix::exporter
