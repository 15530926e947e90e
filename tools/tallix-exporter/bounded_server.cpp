#include "bounded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "socket_stream.h"

namespace tallix::exporter {

namespace {

// Set while the accepting thread runs the task of a connection that is over
// the limit: that task only answers 503 and closes.
thread_local bool t_refusing = false;

constexpr char kRefusal[] =
    "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 21\r\n"
    "Connection: close\r\n\r\ntoo many connections\n";

// Waits for the next request of a kept-alive connection in short slices, so
// that a stopping server does not wait for idle clients.
template <typename Stopping>
bool next_request_arrives(int sock, std::chrono::milliseconds timeout, Stopping stopping) {
  constexpr std::chrono::milliseconds kSlice{100};
  for (auto waited = std::chrono::milliseconds(0); waited < timeout; waited += kSlice) {
    if (stopping()) return false;
    if (wait_readable(sock, std::min(kSlice, timeout - waited))) return true;
  }
  return false;
}

}  // namespace

ConnectionQueue::ConnectionQueue(size_t workers) : limit_(workers == 0 ? 1 : workers) {
  for (size_t i = 0; i < limit_; ++i) threads_.emplace_back([this] { work(); });
}

ConnectionQueue::~ConnectionQueue() { shutdown(); }

void ConnectionQueue::enqueue(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!stopping_ && in_flight_ < limit_) {
      ++in_flight_;
      jobs_.push_back(std::move(fn));
      cv_.notify_one();
      return;
    }
  }
  t_refusing = true;
  fn();
  t_refusing = false;
}

void ConnectionQueue::shutdown() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (stopping_ && threads_.empty()) return;
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : threads_) t.join();
  threads_.clear();
}

void ConnectionQueue::work() {
  for (;;) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping, and nothing left to serve
      fn = std::move(jobs_.front());
      jobs_.pop_front();
    }
    fn();
    std::lock_guard<std::mutex> lock(mu_);
    --in_flight_;
  }
}

BoundedServer::BoundedServer(ServerLimits limits) : limits_(limits) {
  new_task_queue = [n = limits_.max_connections] { return new ConnectionQueue(n); };
  set_payload_max_length(limits_.max_request_bytes);
  // The library's default also sets SO_REUSEPORT, which lets a second
  // exporter bind the same port and take half of the scrapes.
  set_socket_options([](int sock) {
    int yes = 1;
    (void)::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

bool BoundedServer::process_and_close_socket(int sock) {
  bool ok = false;
  if (t_refusing) {
    (void)::send(sock, kRefusal, sizeof kRefusal - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    // stop() closes the listening socket first of all.
    auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    BudgetedSocketStream stream(sock, limits_.max_request_bytes, limits_.read_timeout, limits_.write_timeout);
    for (size_t left = limits_.keep_alive_max_requests; left > 0; --left) {
      if (!stream.has_buffered() && !next_request_arrives(sock, limits_.keep_alive_timeout, stopping)) break;
      stream.next_request();
      bool closed = false;
      ok = process_request(stream, left == 1 || stopping(), closed, nullptr);
      if (!ok || closed || stream.exhausted()) break;
    }
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return ok;
}

}  // namespace tallix::exporter
