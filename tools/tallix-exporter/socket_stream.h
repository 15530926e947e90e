// A connection's byte stream for the HTTP library, with a budget and a
// deadline: a request may take at most a fixed number of bytes off the
// connection before the stream reports an error, so a client cannot grow a
// request (its request line, header lines, header count or body) without
// bound, and every read of the request ends by one deadline for the whole
// request, so a client that sends a byte at a time cannot stretch it.
// Writes never block: each waits at most the write timeout for the client
// to take more, and the whole answer must be taken by the answer deadline,
// so a client that reads slowly or not at all cannot hold a worker.
#ifndef TALLIX_EXPORTER_SOCKET_STREAM_H
#define TALLIX_EXPORTER_SOCKET_STREAM_H

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

struct ssl_st;

namespace tallix::exporter {

using Deadline = std::chrono::steady_clock::time_point;

class BudgetedSocketStream final : public httplib::Stream {
 public:
  // `received`: bytes of the connection already read off the socket. With
  // `tls` (OpenSSL's SSL, its handshake done) every byte goes through it.
  BudgetedSocketStream(int sock, size_t request_budget, std::chrono::milliseconds write_timeout,
                       std::string received = {}, ssl_st* tls = nullptr);

  // Starts the budget and deadline of the next request on this connection,
  // and the deadline of its answer. Bytes that a client sent ahead (a
  // pipelined request) stay buffered.
  void next_request(Deadline deadline, Deadline answer_deadline) {
    used_ = 0;
    exhausted_ = false;
    deadline_ = deadline;
    answer_deadline_ = answer_deadline;
  }
  // True when the current request ran out of budget.
  bool exhausted() const { return exhausted_; }
  // True when buffered bytes wait to be read.
  bool has_buffered() const { return buf_pos_ < buf_.size(); }
  std::string_view buffered() const { return std::string_view(buf_).substr(buf_pos_); }
  // Takes the bytes read off the socket (or decrypted) but not by the HTTP
  // library.
  std::string take_buffered();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  int socket() const override { return sock_; }

 private:
  // One read of the socket or the TLS session, waiting up to the request
  // deadline.
  ssize_t receive(char* chunk, size_t size);

  int sock_;
  ssl_st* tls_;
  size_t budget_;
  size_t used_ = 0;
  bool exhausted_ = false;
  Deadline deadline_{};
  Deadline answer_deadline_{};
  std::chrono::milliseconds write_timeout_;
  std::string buf_;
  size_t buf_pos_ = 0;
};

// Waits up to `timeout` for the socket to become readable (or hung up).
bool wait_readable(int sock, std::chrono::milliseconds timeout);

// The time left until `deadline`, 0 once it has passed.
std::chrono::milliseconds time_left(Deadline deadline);

}  // namespace tallix::exporter

#endif
