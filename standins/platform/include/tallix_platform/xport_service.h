/// @file
/// The stand-in message transport: what services, tests and tools use to put
/// a statistics service behind the xport_* operations, and to observe and
/// disturb the exchanges for tests.
///
/// One front (xport_*) runs over a backend. The default backend is
/// in-process: a registry of service handlers by XportAddress; xport_send
/// calls the handler on the sender's thread and keeps its reply under the
/// sent message's token until xport_recv collects it.
///
/// Wait values (receive option word 2) count in wait units of 100 ms by
/// default, so 50 waits 5 s and 10 waits 1 s. A reply that has not come when
/// the wait is over ends the receive with ETIMEDOUT. Tests may shrink the unit.
/// The wait counts from the call's first step, not from the receive (see
/// XportWaitScope below).
///
/// Registering, the fault plan and the logs are safe from any thread;
/// replacing the backend is not, while exchanges run.
#ifndef TALLIX_PLATFORM_XPORT_SERVICE_H
#define TALLIX_PLATFORM_XPORT_SERVICE_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "tallix/xport.h"

namespace tallix::platform {

/// The end of a reply payload that lies in memory the buffer does not own
/// (a connection's shared reply region): ending it hands that memory back to
/// whoever lent it. Called once, by the buffer or message that held it.
class ReplyLease {
 public:
  /// Hands the memory back; the payload must not be read after it.
  virtual void end() noexcept = 0;

 protected:
  ~ReplyLease() = default;
};

/// A reply payload, moving without copying. Usually a malloc'd buffer that
/// may hold more than the payload (its capacity), so that a reply received in
/// parts grows it by doubling, and a buffer kept from an earlier reply is
/// filled again without allocating. It may instead write into storage it was
/// lent (over(): a reply written where the peer reads it) or hold a payload
/// lent under a lease (lent(): a reply read where the peer wrote it); once
/// it needs more room than lent storage has, it moves to a malloc'd buffer
/// of its own.
class ReplyBuffer {
 public:
  ReplyBuffer() = default;
  ~ReplyBuffer();
  /// Takes `other`'s payload; `other` is left empty.
  ReplyBuffer(ReplyBuffer&& other) noexcept;
  /// Lets go of this payload, then takes `other`'s; `other` is left empty.
  ReplyBuffer& operator=(ReplyBuffer&& other) noexcept;
  ReplyBuffer(const ReplyBuffer&) = delete;
  ReplyBuffer& operator=(const ReplyBuffer&) = delete;

  /// An empty payload written into `capacity` bytes at `storage`, which
  /// the buffer never frees.
  static ReplyBuffer over(uint8_t* storage, size_t capacity);
  /// A payload of `size` bytes at `data` that stays valid until `lease`
  /// ends; the buffer (or the message it is released into) ends it.
  static ReplyBuffer lent(const uint8_t* data, size_t size, ReplyLease* lease);

  /// Makes the buffer `size` bytes long, zero-filled (in the buffer it holds
  /// when that is large enough); returns its bytes, or null when memory ran
  /// out.
  uint8_t* resize(size_t size);
  /// Makes the buffer `size` bytes long without clearing it, for a writer
  /// that fills every byte (large storage written over is cleared all the same:
  /// see the definition); returns its bytes, or null when memory ran out.
  uint8_t* resize_for_overwrite(size_t size);
  /// Lengthens the payload by `more` bytes, keeping what it holds; the new
  /// bytes are not cleared. Past the capacity the buffer at least doubles.
  /// Returns where they start, or null when memory ran out or the size would
  /// wrap.
  uint8_t* extend(size_t more);
  /// Sets the payload to a copy of `size` bytes at `data`.
  bool assign(const void* data, size_t size);
  /// Shortens the payload (never lengthens it).
  void truncate(size_t size);

  /// The payload's bytes (null when it never had any).
  uint8_t* data() const { return data_; }
  /// The payload's length.
  size_t size() const { return size_; }
  /// The bytes the buffer may use before it must grow.
  size_t capacity() const { return capacity_; }
  /// Whether the bytes are a malloc'd buffer of this one's own.
  bool owned() const { return owned_; }
  /// Whether the bytes lie in the storage given to over() at `storage`.
  bool written_over(const uint8_t* storage) const { return !owned_ && lease_ == nullptr && data_ == storage; }
  /// Hands the malloc'd bytes to the caller (and, if asked, their capacity).
  /// On a lent payload: the bytes, capacity 0, and *lease the lease that the
  /// caller now ends; otherwise *lease is null.
  uint8_t* release(size_t* capacity = nullptr, ReplyLease** lease = nullptr);
  /// Takes a malloc'd buffer of `capacity` bytes back as an empty payload.
  void adopt(uint8_t* data, size_t capacity);

 private:
  uint8_t* fresh(size_t size);
  /// Lets go of the bytes: frees them, ends their lease, or leaves lent
  /// storage as it is.
  void let_go() noexcept;

  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
  bool owned_ = true;
  ReplyLease* lease_ = nullptr;
};

/// A request as a service handler sees it; its payload is valid for the call.
struct ServiceRequest {
  uint32_t source_handle;  ///< the sender's endpoint
  XportAddress to;  ///< the address it was sent to
  uint32_t opcode;  ///< its opcode
  const uint8_t* payload;  ///< its bytes
  uint32_t length;  ///< bytes of payload
};

/// Answers one request. Returns true with `reply` filled to reply, false to
/// send no reply at all.
using ServiceHandler = std::function<bool(const ServiceRequest& request, ReplyBuffer* reply)>;

/// In-process registry. Registering an address that is taken replaces its
/// handler. Returns false for a null handler.
bool xport_register_service(const XportAddress& address, ServiceHandler handler);
/// Removes the handler of `address`; its later requests get no reply.
void xport_unregister_service(const XportAddress& address);

// ---- backends ---------------------------------------------------------------

/// What a backend does; the front keeps the XportMessage bookkeeping, the
/// fault plan and the logs, so every backend gets them alike.
class XportBackend {
 public:
  virtual ~XportBackend() = default;
  /// Delivers a request; sets *token to the token of its reply. 0 or an errno.
  virtual int send(uint32_t handle, const XportAddress& to, uint32_t opcode, const uint8_t* payload,
                   uint32_t length, uint32_t* token) = 0;
  /// Waits at most `wait` for the reply under `token`. 0 or an errno
  /// (ETIMEDOUT when it did not come in time).
  virtual int recv(uint32_t handle, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) = 0;
  /// The sent message was dropped: its reply may still be collected by token.
  virtual void sent_dropped(uint32_t /*handle*/, uint32_t /*token*/) {}
  /// A reply message was dropped: its malloc'd buffer of `capacity` bytes is
  /// the backend's to keep for a later reply, or to free.
  virtual void reply_dropped(uint8_t* data, size_t /*capacity*/) { std::free(data); }
  /// Forget every reply that nobody collected.
  virtual void reset() {}
  /// Which daemon answers: 0 for a backend with no daemon behind it, else a
  /// value that changes (process-wide unique) whenever a connection to the
  /// daemon was lost or refused, so that what this process learned from the
  /// daemon is learned again from whichever daemon answers next.
  virtual uint64_t daemon_epoch() const { return 0; }
};

/// Replaces the backend; null restores the in-process one. Not to be called
/// while exchanges are running.
void xport_set_backend(std::unique_ptr<XportBackend> backend);
/// Takes the backend set by xport_set_backend (or chosen by the environment)
/// back from the front, which goes back to the in-process one; null when
/// the in-process one is in use. For a caller that puts a layer over it.
/// Not to be called while exchanges are running.
std::unique_ptr<XportBackend> xport_take_backend();
/// The in-process backend, which the default registry uses.
XportBackend& xport_inproc_backend();

// ---- waiting ------------------------------------------------------------------
/// Sets what one unit of a receive's wait value lasts (100 ms by default, or
/// $TALLIX_XPORT_WAIT_UNIT_US).
void xport_set_wait_unit(std::chrono::microseconds unit);
/// What one unit of a receive's wait value lasts.
std::chrono::microseconds xport_wait_unit();

/// Every step of one library call (learning the port table, connecting,
/// sending, receiving) shares the call's one wait, counted from its first
/// step (xport_call_clock.h). A run of calls (a scrape, a poll) is bounded by
/// one wait as a whole with this scope: while it lives on a thread, once a
/// receive of that thread timed out, every later receive there looks once for
/// its reply and does not wait, so a daemon that stopped answering costs the
/// run one wait, not one per call. Scopes nest; the outermost one counts.
class XportWaitScope {
 public:
  XportWaitScope();
  ~XportWaitScope();
  XportWaitScope(const XportWaitScope&) = delete;
  XportWaitScope& operator=(const XportWaitScope&) = delete;
};

// ---- fault plan (tests and demonstrations) ------------------------------------
// Each fault applies to the next exchanges in order and is used up by them.
void xport_fail_sends(unsigned n, int err);  ///< next n sends fail with err
void xport_fail_recvs(std::vector<int> errs);  ///< next receives fail, one errno each
void xport_withhold_replies(unsigned n);  ///< next n replies never come
void xport_delay_replies(unsigned n, std::chrono::microseconds delay);  ///< next n replies come `delay` late
void xport_truncate_replies(unsigned n, uint32_t length);  ///< next n replies cut to length
void xport_clear_faults();  ///< drops every armed fault

// ---- observation ----------------------------------------------------------------
/// One logged send.
struct SentRecord {
  uint32_t handle;  ///< the sender's transport handle
  XportAddress to;  ///< where it went
  uint32_t opcode;  ///< its opcode
  std::vector<uint8_t> payload;  ///< a copy of its bytes
};
/// One logged receive.
struct RecvRecord {
  uint32_t handle;  ///< the receiver's transport handle
  XportRecvOptions options;  ///< the options it was given
  int result;  ///< 0 or the errno the receive ended with
};
/// Logging is off by default (it copies every request); tests turn it on.
void xport_set_logging(bool on);
/// The sends logged since logging was turned on or the last xport_reset.
std::vector<SentRecord> xport_sent_log();
/// The receives logged, likewise.
std::vector<RecvRecord> xport_recv_log();
/// Messages the front holds that were never dropped (sent and received).
size_t xport_undropped_messages();

/// Clears faults, logs and uncollected replies, restores the wait unit; the
/// registry and the backend stay.
void xport_reset();

}  // namespace tallix::platform

#endif
