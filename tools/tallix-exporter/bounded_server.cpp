#include "bounded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "early_answer.h"
#include "socket_stream.h"

namespace tallix::exporter {

void ConnectionQueue::shutdown() { server_->close_connections(); }

BoundedServer::BoundedServer(ServerLimits limits) : limits_(std::move(limits)) {
  if (limits_.workers == 0) limits_.workers = 1;
  RequestReception::Limits rl;
  rl.max_connections = limits_.max_connections;
  rl.request_budget = limits_.max_request_bytes;
  rl.request_timeout = limits_.request_timeout;
  rl.idle_timeout = limits_.keep_alive_timeout;
  rl.handshake_timeout = limits_.handshake_timeout;
  rl.tls = limits_.tls;
  rl.suspect = limits_.suspect;
  rl.log = limits_.log;
  rl.metrics_path = limits_.metrics_path;
  rl.quiet_ends_episode = limits_.quiet_ends_episode;
  reception_ = std::make_unique<RequestReception>(rl, [this](Connection c) {
    const bool suspect = limits_.suspect && limits_.suspect(c.peer);
    {
      std::lock_guard<std::mutex> lock(mu_);
      (suspect ? ready_suspect_ : ready_).push_back(std::move(c));
    }
    cv_.notify_one();
  });
  for (size_t i = 0; i < limits_.workers; ++i) workers_.emplace_back([this] { work(); });

  new_task_queue = [this] { return new ConnectionQueue(this); };
  set_payload_max_length(limits_.max_request_bytes);
  // The library's default also sets SO_REUSEPORT, which lets a second
  // exporter bind the same port and take half of the scrapes.
  set_socket_options([](int sock) {
    int yes = 1;
    (void)::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
}

BoundedServer::~BoundedServer() { close_connections(); }

void BoundedServer::close_connections() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  for (auto& t : workers_) t.join();
  workers_.clear();
  // Connections handed over but not yet taken by a worker.
  std::deque<Connection> left;
  {
    std::lock_guard<std::mutex> lock(mu_);
    left.swap(ready_);
    for (Connection& c : ready_suspect_) left.push_back(std::move(c));
    ready_suspect_.clear();
  }
  for (Connection& c : left) reception_->finish(std::move(c), false);
  reception_->stop();
}

void BoundedServer::widen_accept_queue() {
  constexpr int kAcceptQueue = 512;
  if (svr_sock_ != INVALID_SOCKET) (void)::listen(svr_sock_, kAcceptQueue);
}

void BoundedServer::work() {
  for (;;) {
    Connection c;
    {
      std::unique_lock<std::mutex> lock(mu_);
      cv_.wait(lock, [this] { return stopping_ || !ready_.empty() || !ready_suspect_.empty(); });
      if (stopping_) return;
      std::deque<Connection>& from = !ready_.empty() ? ready_ : ready_suspect_;
      c = std::move(from.front());
      from.pop_front();
    }
    serve(std::move(c));
  }
}

bool BoundedServer::process_and_close_socket(int sock) {
  reception_->adopt(sock);
  return true;
}

void BoundedServer::serve(Connection c) {
  // stop() closes the listening socket first of all.
  auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
  // Answers are always whole bodies: a Range header is dropped before the
  // request is routed, so that many overlapping ranges cannot multiply an
  // answer's size.
  auto no_ranges = [](httplib::Request& req) {
    req.ranges.clear();
    req.headers.erase("Range");
  };
  BudgetedSocketStream stream(c.sock, limits_.max_request_bytes, limits_.write_timeout, std::move(c.received),
                              c.tls.get());
  bool keep = false;
  for (;;) {
    stream.next_request(c.deadline, std::chrono::steady_clock::now() + limits_.answer_timeout);
    bool last = ++c.served >= limits_.keep_alive_max_requests || stopping();
    bool closed = false;
    bool ok = process_request(stream, last, closed, no_ranges);
    keep = ok && !closed && !last && !stream.exhausted() && !stopping();
    if (!keep) break;
    // A pipelined request that is already whole is answered at once.
    // One the reception refuses by its request line goes back there.
    if (!stream.has_buffered() || !early_answer(stream.buffered(), limits_.metrics_path).empty() ||
        !request_ready(stream.buffered(), limits_.max_request_bytes))
      break;
    c.deadline = std::chrono::steady_clock::now() + limits_.request_timeout;
  }
  c.received = stream.take_buffered();
  reception_->finish(std::move(c), keep);
}

}  // namespace tallix::exporter
