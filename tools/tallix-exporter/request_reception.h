// Where connections wait for their next request: one thread polls every
// connection that is not being answered, reads what arrives, and hands a
// connection to a worker only once a whole request is in (its header and a
// Content-Length or chunked body, or the request budget's worth of bytes). A client
// that sends slowly or not at all therefore holds no worker, only a small
// buffer here, and for a bounded time:
//   - a request whose method cannot be served (anything but GET and HEAD) is
//     answered here as soon as its request line is in, without a worker and
//     without waiting for its body (early_answer.h);
//   - a connection that sends nothing is closed after the idle timeout;
//   - a request must be complete within the request timeout of its first
//     byte, however it is split;
//   - a TLS handshake must be done within the handshake timeout of the
//     connection's accept, a deadline of its own; the request's deadlines
//     begin after it;
//   - when the connection limit is reached, a new connection takes the
//     place of one of the client address that holds the most waiting
//     connections: of its connections the one least far along (see
//     Progress), the one that has waited longest of those; so neither slow
//     clients nor floods of bare connections or stalled handshakes from
//     elsewhere can keep a scraper out. Only when every connection is being
//     answered is a new one refused with 503.
#ifndef TALLIX_EXPORTER_REQUEST_RECEPTION_H
#define TALLIX_EXPORTER_REQUEST_RECEPTION_H

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "request_ready.h"
#include "socket_stream.h"

struct ssl_st;
struct ssl_ctx_st;

namespace tallix::exporter {

// A connection's TLS session (OpenSSL's SSL), when the server speaks TLS.
using TlsSession = std::shared_ptr<ssl_st>;

struct Connection {
  int sock = -1;
  TlsSession tls;  // empty for plain HTTP
  bool handshake_done = false;
  std::string peer;  // the client's address, without its port
  std::string received;  // read off the socket, not yet served
  Deadline deadline{};  // of the request in progress
  size_t served = 0;  // requests answered on this connection
};

class RequestReception {
 public:
  struct Limits {
    size_t max_connections = 64;
    size_t request_budget = 16 * 1024;
    std::chrono::milliseconds request_timeout{5000};
    std::chrono::milliseconds idle_timeout{5000};
    // From accept to a finished TLS handshake.
    std::chrono::milliseconds handshake_timeout{2000};
    // Speak TLS with this context: the handshake happens here, under the
    // request deadline, before the request is read.
    ssl_ctx_st* tls = nullptr;
    // True for a client address whose connections are read only after the
    // others', for a bounded share of the thread (one failing to
    // authenticate, say); called on the reception's thread.
    std::function<bool(const std::string& peer)> suspect;
    // Where the connection limit's episodes are told: one line when it is
    // first reached, one with the counts once it has not been for
    // `quiet_ends_episode`.
    std::function<void(const std::string&)> log;
    std::chrono::milliseconds quiet_ends_episode{10000};
    std::string metrics_path = "/metrics";  // for the early answers
  };
  // Takes a connection that holds a whole request.
  using Ready = std::function<void(Connection)>;

  RequestReception(Limits limits, Ready ready);
  ~RequestReception();
  RequestReception(const RequestReception&) = delete;
  RequestReception& operator=(const RequestReception&) = delete;

  // A new connection.
  void adopt(int sock);
  // A connection whose answer is sent, to wait for its next request; or,
  // with `keep` false, one that is done (closed here).
  void finish(Connection c, bool keep);
  // Closes every connection waiting here; connections being answered are
  // closed when they finish. Returns once the thread has ended.
  void stop();

 private:
  struct Waiting {
    Connection c;
    std::chrono::steady_clock::time_point since;
    bool started = false;  // a byte of the next request arrived
    bool wants_write = false;  // the TLS handshake waits to write
    bool answered = false;  // refused by its request line, lingering to close
  };

  // How far a waiting connection has come, least first: what the
  // connection limit drops first.
  enum class Progress {
    kNothing,  // answered already, or no byte from a new plain client, or a
               // TLS client that has not sent a whole hello
    kHandshaking,  // the server's side of the handshake sent, the client's awaited
    kIdle,  // ready for a request (handshake done, or kept alive), none begun
    kRequest,  // part of a request in
  };
  static Progress progress(const Waiting& w);

  void note_full(bool refused);
  void end_quiet_episode(std::chrono::steady_clock::time_point now);
  void run();
  void take_inbox();
  // `suspect`: of a client limits_.suspect names (not read at once).
  void place(Connection c, bool is_new, bool suspect = false);
  void read_from(Waiting& w, bool* drop);
  bool tls_handshake(Waiting& w, bool* drop);
  void answer_early(Waiting& w, std::chrono::steady_clock::time_point now);
  void wake();

  Limits limits_;
  Ready ready_;
  int wake_fds_[2] = {-1, -1};
  std::thread thread_;

  std::mutex mu_;  // guards the inbox, in_service_ and stopping_
  struct Newcomer {
    int sock;
    std::string peer;
  };
  std::vector<Newcomer> new_socks_;
  std::condition_variable inbox_room_;  // new_socks_ has room again
  std::vector<Connection> resumed_;
  size_t in_service_ = 0;
  bool stopping_ = false;

  std::vector<Waiting> waiting_;  // the thread's own
  bool look_again_ = false;  // a connection was read outside the poll
  struct Full {  // the connection limit's episode, the thread's own
    uint64_t dropped = 0, refused = 0;
    std::chrono::steady_clock::time_point first, last;
  } full_;
};

}  // namespace tallix::exporter

#endif
