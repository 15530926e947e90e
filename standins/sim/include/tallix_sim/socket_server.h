// Serves a Service behind a Unix SOCK_SEQPACKET socket in a run directory
// (the socket backend's frames, tallix_platform/xport_frame.h): one thread
// accepts, one thread per connection answers its requests in order.
#ifndef TALLIX_SIM_SOCKET_SERVER_H
#define TALLIX_SIM_SOCKET_SERVER_H

#include <functional>
#include <memory>
#include <string>

#include "tallix_sim/service.h"

namespace tallix::sim {

struct ServerImpl;

class SocketServer {
 public:
  using Log = std::function<void(const std::string&)>;
  // Binds <run_dir>/node-fe000000.sock (a stale socket left by a dead
  // daemon is replaced; a live one makes this fail). Null with *error set on failure.
  static std::unique_ptr<SocketServer> start(Service& service, const std::string& run_dir, Log log, std::string* error);
  // Stops accepting, closes every connection, joins the threads and removes the socket.
  ~SocketServer();
  SocketServer(const SocketServer&) = delete;
  SocketServer& operator=(const SocketServer&) = delete;

  const std::string& socket_path() const;

 private:
  explicit SocketServer(std::unique_ptr<ServerImpl> impl);
  std::unique_ptr<ServerImpl> impl_;
};

}  // namespace tallix::sim

#endif
