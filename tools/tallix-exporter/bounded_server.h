// The HTTP library's server with bounds on what clients can hold: at most
// `max_connections` connections are served at once (each by its own worker;
// one more is answered 503 and closed at once), every request may read at
// most `max_request_bytes` off its connection, and every wait for a client
// is limited by a timeout.
#ifndef TALLIX_EXPORTER_BOUNDED_SERVER_H
#define TALLIX_EXPORTER_BOUNDED_SERVER_H

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tallix::exporter {

struct ServerLimits {
  size_t max_connections = 8;
  size_t max_request_bytes = 16 * 1024;
  std::chrono::milliseconds read_timeout{5000};
  std::chrono::milliseconds write_timeout{5000};
  std::chrono::milliseconds keep_alive_timeout{5000};
  size_t keep_alive_max_requests = 100;
};

// A fixed set of workers, one connection each. A connection beyond the
// limit is not queued: it is handed straight back to the server marked as
// refused (see BoundedServer).
class ConnectionQueue final : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(size_t workers);
  ~ConnectionQueue() override;
  void enqueue(std::function<void()> fn) override;
  void shutdown() override;

 private:
  void work();

  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  size_t limit_;
  size_t in_flight_ = 0;  // queued and being served
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

class BoundedServer final : public httplib::Server {
 public:
  explicit BoundedServer(ServerLimits limits);

 private:
  bool process_and_close_socket(int sock) override;

  ServerLimits limits_;
};

}  // namespace tallix::exporter

#endif
