// A connection's byte stream for the HTTP library, with a budget: a request
// may take at most a fixed number of bytes off the connection before the
// stream reports an error, so a client cannot grow a request (its request
// line, header lines, header count or body) without bound. Reads and writes
// wait at most their timeouts.
#ifndef TALLIX_EXPORTER_SOCKET_STREAM_H
#define TALLIX_EXPORTER_SOCKET_STREAM_H

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace tallix::exporter {

class BudgetedSocketStream final : public httplib::Stream {
 public:
  BudgetedSocketStream(int sock, size_t request_budget, std::chrono::milliseconds read_timeout,
                       std::chrono::milliseconds write_timeout);

  // Starts the budget of the next request on this connection. Bytes that a
  // client sent ahead (a pipelined request) stay buffered.
  void next_request() { used_ = 0; exhausted_ = false; }
  // True when the current request ran out of budget.
  bool exhausted() const { return exhausted_; }
  // True when buffered bytes wait to be read.
  bool has_buffered() const { return buf_pos_ < buf_len_; }

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return sock_; }

 private:
  int sock_;
  size_t budget_;
  size_t used_ = 0;
  bool exhausted_ = false;
  std::chrono::milliseconds read_timeout_, write_timeout_;
  char buf_[4096];
  size_t buf_pos_ = 0, buf_len_ = 0;
};

// Waits up to `timeout` for the socket to become readable (or hung up).
bool wait_readable(int sock, std::chrono::milliseconds timeout);

}  // namespace tallix::exporter

#endif
