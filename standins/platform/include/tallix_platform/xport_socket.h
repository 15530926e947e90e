/// @file
/// The socket backend of the stand-in transport: requests travel as frames
/// (xport_frame.h) over Unix SOCK_SEQPACKET sockets to a daemon, such as the
/// simulated switch's tallix-statsd.
///
/// Selection: xport_use_socket(run_dir), or the environment: TALLIX_XPORT=socket
/// selects the backend on the transport's first use, with the run directory
/// from TALLIX_RUN_DIR or xport_default_run_dir(). xport_use_inproc() goes back
/// to the in-process registry.
///
/// Addresses: every service of one node is reached through one socket,
/// \<run dir\>/node-<node in 8 hex digits>.sock; the frame names the service.
///
/// Errors of an exchange, as errno: ECONNREFUSED (no daemon listening),
/// ECONNRESET (the daemon closed or died before replying), ETIMEDOUT (no reply
/// within the wait), EACCES (the peer runs as another user), EMSGSIZE (a
/// frame over the size limit), EPROTO (a malformed frame), EINTR (a signal
/// came while waiting: the exchange stays, and a receive of the same token
/// goes on waiting for it), EAGAIN (the daemon's queue of connections being
/// accepted is full, and stayed full while the connect was tried again for
/// about half a second: it is overloaded; try again later). A connection that
/// failed is closed; the next exchange connects afresh.
///
/// Connections: an exchange holds one connection from its send until its
/// receive ends; a clean reply puts it back in a pool of idle ones (at most
/// 16 a node), the one used last taken first. A pooled connection is taken
/// without a look at it first; one the daemon closed (restarted, or closed
/// it for being idle) fails the send, and then the pool is dropped and the
/// send connects afresh. A frame waiting on a pooled connection that belongs
/// to no exchange of it is read and passed over.
/// At most 32 connections a node are held: past that, the oldest exchange
/// whose receive never began (a request whose reply is not collected) gives
/// up its connection to the new one; its receive then ends with ETIMEDOUT.
///
/// Replies: a new connection offers the daemon a sealed memfd region for its
/// replies (xport_frame.h); once taken, the daemon writes each reply in
/// place there and sends a notice of its length, and the received message's
/// payload is the region itself: its connection is held (not pooled) until
/// the message is dropped, so nothing writes the region meanwhile. Frames
/// otherwise, and with TALLIX_XPORT_SHM=off.
///
/// System calls: over a region, a get costs the client two (the request's
/// sendmsg, and one receive of the notice bounded by the socket's receive
/// timeout, set only when the wait changes) and the daemon two (one bounded
/// receive of the request, one send of the notice). With the adaptive wait
/// (xport_spin.h) a reply that comes within the budget is handed off in the
/// region without its notice: one call on each side.
#ifndef TALLIX_PLATFORM_XPORT_SOCKET_H
#define TALLIX_PLATFORM_XPORT_SOCKET_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

/// $TALLIX_RUN_DIR, else $XDG_RUNTIME_DIR/tallix, else /tmp/tallix-\<uid\>;
/// created with mode 0700 when missing. Empty (errno set) when the directory
/// cannot be created or is unsafe: not a directory, owned by another user, or
/// writable by group or others.
std::string xport_default_run_dir();

/// True when `path` is a directory owned by this user (or root) that neither
/// group nor others may write; otherwise false with the reason in *why.
bool xport_check_run_dir(const std::string& path, std::string* why);

/// The socket path of `node` inside `run_dir`.
std::string xport_socket_path(const std::string& run_dir, uint32_t node);

/// True when the peer of the connected Unix socket `fd` runs as this process's
/// user or as root (SO_PEERCRED).
bool xport_peer_allowed(int fd);

/// The largest frame a socket whose send buffer the kernel granted as
/// `granted` bytes (getsockopt SO_SNDBUF) carries in one message, at most
/// frame::kMaxFrameLen.
size_t xport_frame_limit_for(int granted);
/// Asks for a send buffer of two full frames on `fd`, reads back what the
/// kernel granted and returns the frame limit for it: every frame sent on
/// `fd` stays within it, so that a kernel that grants less still carries
/// every reply (in more, shorter frames).
size_t xport_size_send_buffer(int fd);

/// A socket backend on `run_dir`, for a caller that puts a layer of its own
/// over it before handing it to xport_set_backend; null when the directory
/// is unsafe or missing.
std::unique_ptr<XportBackend> xport_make_socket_backend(const std::string& run_dir);

/// Selects the socket backend on `run_dir` (empty: the default run
/// directory). False, with the in-process backend left in place, when the
/// directory is unsafe or missing.
bool xport_use_socket(const std::string& run_dir);
/// Selects the in-process backend.
void xport_use_inproc();

/// True when the environment selects the socket backend (TALLIX_XPORT is
/// "socket"): what the transport's first use goes by, for a program that
/// decides the same way before it.
bool xport_socket_selected_by_environment();

}  // namespace tallix::platform

#endif
