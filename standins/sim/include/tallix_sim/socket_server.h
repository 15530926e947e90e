// Serves a Service behind a Unix SOCK_SEQPACKET socket in a run directory
// (the socket backend's frames, tallix_platform/xport_frame.h): one thread
// accepts, one thread per connection answers its requests in order.
//
// What one connection, and one client process, can hold is bounded
// (ServerLimits): a client that stops reading its replies is dropped once a
// reply has waited send_timeout to go out, and the reply with it; an idle
// connection is closed after idle_timeout; one process (SO_PEERCRED pid)
// holds at most per_client connections of the max_connections. A connection
// past a limit, or one that sends a malformed frame, is closed at once.
// When the daemon runs out of file descriptors it turns new clients away
// (closing them at once), logs that once, and serves again as soon as
// descriptors are free.
#ifndef TALLIX_SIM_SOCKET_SERVER_H
#define TALLIX_SIM_SOCKET_SERVER_H

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "tallix_platform/xport_spin.h"
#include "tallix_sim/service.h"

namespace tallix::sim {

struct ServerImpl;

struct ServerLimits {
  size_t max_connections = 128;
  size_t per_client = 32;
  std::chrono::milliseconds send_timeout{5000};
  std::chrono::milliseconds idle_timeout{60000};
  // Take the reply regions clients offer (false: every reply in frames).
  bool shared_replies = true;
  // What the regions of one client (process) may hold of the replies
  // written there, together: a reply that would pass it goes out in frames.
  size_t region_cap = size_t{128} << 20;
  // After a reply to a client that spins for its replies, look for its next
  // request this long without sleeping (tallix_platform/xport_spin.h); 0:
  // sleep at once. The default is the process's spin budget.
  std::chrono::microseconds spin = platform::xport_spin_budget();
  // Serve each connection with a region on the CPU its client sends from
  // (while neither side spins): no exchange waits for a sleeping CPU to
  // wake. False: wherever the kernel places the connection's thread.
  bool follow_client_cpu = true;
};

// What sweep_idle() did: connections whose reply pages it freed, and
// those whose client marks it still reads a reply (kept).
struct SweepCounts {
  size_t released = 0;
  size_t kept = 0;
};

class SocketServer {
 public:
  using Log = std::function<void(const std::string&)>;
  // Binds <run_dir>/node-fe000000.sock (a stale socket left by a dead
  // daemon is replaced; a live one makes this fail). Null with *error set on failure.
  static std::unique_ptr<SocketServer> start(Service& service, const std::string& run_dir, Log log,
                                             std::string* error, const ServerLimits& limits = {});
  // Stops accepting, closes every connection, joins the threads and removes the socket.
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  const std::string& socket_path() const;

  // Does now, to every connection waiting for a request with reply pages
  // held in its region, what its send timeout would: frees those pages
  // unless the client marks it reads a reply. (The daemon does it on
  // SIGUSR1, so that a test sees the idle release happen, or not, without
  // waiting out the timeout.)
  SweepCounts sweep_idle();

 private:
  explicit SocketServer(std::unique_ptr<ServerImpl> impl);
  std::unique_ptr<ServerImpl> impl_;
};

}  // namespace tallix::sim

#endif
