// The socket backend of the stand-in transport: requests travel as frames
// (xport_frame.h) over Unix SOCK_SEQPACKET sockets to a daemon, such as the
// simulated switch's tallix-statsd.
//
// Selection: xport_use_socket(run_dir), or the environment: TALLIX_XPORT=socket
// selects the backend on the transport's first use, with the run directory
// from TALLIX_RUN_DIR or xport_default_run_dir(). xport_use_inproc() goes back
// to the in-process registry.
//
// Addresses: every service of one node is reached through one socket,
// <run dir>/node-<node in 8 hex digits>.sock; the frame names the service.
//
// Errors of an exchange, as errno: ECONNREFUSED (no daemon listening),
// ECONNRESET (the daemon closed or died before replying), ETIMEDOUT (no reply
// within the wait), EACCES (the peer runs as another user), EMSGSIZE (a
// frame over the size limit), EPROTO (a malformed frame). A connection that
// failed is closed; the next exchange connects afresh.
#ifndef TALLIX_PLATFORM_XPORT_SOCKET_H
#define TALLIX_PLATFORM_XPORT_SOCKET_H

#include <cstdint>
#include <string>

namespace tallix::platform {

// $TALLIX_RUN_DIR, else $XDG_RUNTIME_DIR/tallix, else /tmp/tallix-<uid>;
// created with mode 0700 when missing. Empty (errno set) when the directory
// cannot be created or is unsafe: not a directory, owned by another user, or
// writable by group or others.
std::string xport_default_run_dir();

// True when `path` is a directory owned by this user (or root) that neither
// group nor others may write; otherwise false with the reason in *why.
bool xport_check_run_dir(const std::string& path, std::string* why);

// The socket path of `node` inside `run_dir`.
std::string xport_socket_path(const std::string& run_dir, uint32_t node);

// True when the peer of the connected Unix socket `fd` runs as this process's
// user or as root (SO_PEERCRED).
bool xport_peer_allowed(int fd);

// Selects the socket backend on `run_dir` (empty: the default run
// directory). False, with the in-process backend left in place, when the
// directory is unsafe or missing.
bool xport_use_socket(const std::string& run_dir);
// Selects the in-process backend.
void xport_use_inproc();

}  // namespace tallix::platform

#endif
