// The HTTP library's server with bounds on what clients can hold. Accepted
// connections wait for their requests in a RequestReception (deadlines,
// connection limit, see there); a fixed set of workers answers whole
// requests, so a worker is never held by a client that is slow to send.
// Every request may read at most `max_request_bytes` off its connection;
// every write waits at most the write timeout.
#ifndef TALLIX_EXPORTER_BOUNDED_SERVER_H
#define TALLIX_EXPORTER_BOUNDED_SERVER_H

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "request_reception.h"

namespace tallix::exporter {

struct ServerLimits {
  size_t max_connections = 64;  // open at once, waiting or being answered
  size_t workers = 4;  // requests answered at once
  size_t max_request_bytes = 16 * 1024;
  std::chrono::milliseconds request_timeout{5000};  // a whole request, from its first byte
  std::chrono::milliseconds write_timeout{5000};  // each wait for the client to take more
  std::chrono::milliseconds answer_timeout{60000};  // a whole answer, from its request
  std::chrono::milliseconds keep_alive_timeout{5000};  // idle, before a request's first byte
  std::chrono::milliseconds handshake_timeout{2000};  // from accept to a finished TLS handshake
  size_t keep_alive_max_requests = 100;
  ssl_ctx_st* tls = nullptr;  // speak TLS with this context (not owned)
  std::string metrics_path = "/metrics";  // --web.telemetry-path
  // Clients served after all others, in the reception and by the workers
  // (RequestReception::Limits::suspect).
  std::function<bool(const std::string& peer)> suspect;
  std::function<void(const std::string&)> log;  // RequestReception::Limits::log
  std::chrono::milliseconds quiet_ends_episode{10000};  // of the connection limit, for the log
};

class BoundedServer;

// The HTTP library hands each accepted connection to its task queue; this
// one gives it straight to the server's reception on the accepting thread.
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(BoundedServer* server) : server_(server) {}
  void enqueue(std::function<void()> fn) override { fn(); }
  void shutdown() override;

 private:
  BoundedServer* server_;
};

class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(ServerLimits limits);
  ~BoundedServer() override;

  // Closes every connection and ends the workers; connections being answered
  // finish their answer first.
  void close_connections();
  // Once bound: the listening socket's accept queue (the library's is 5
  // deep, and a burst of connections past it delays a scraper's connect by
  // the client's SYN retry, a second or more).
  void widen_accept_queue();

 private:
  bool process_and_close_socket(int sock) override;
  void serve(Connection c);
  void work();

  ServerLimits limits_;
  std::unique_ptr<RequestReception> reception_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<Connection> ready_;
  std::deque<Connection> ready_suspect_;  // taken when ready_ is empty
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace tallix::exporter

#endif
