// The xport_* operations over the selected backend, with the bookkeeping
// every backend shares: the XportMessage contents, the fault plan and the
// test logs.
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "tallix/xport.h"
#include "tallix_platform/xport_service.h"
#include "xport_call_clock.h"
#include "xport_select.h"

namespace tallix::platform {

namespace {

// XportMessage words as this transport uses them.
constexpr uint64_t kMagic = 0x58505254'00000000ull;  // "XPRT"
constexpr uint64_t kKindSent = 1;
constexpr uint64_t kKindReply = 2;
enum Word {
  kWordTag = 0,
  kWordToken = 1,
  kWordData = 2,
  kWordLen = 3,
  kWordHandle = 4,
  kWordCapacity = 5,
  kWordLease = 6
};

// The whole string must be a decimal number from 1 to 60,000,000: "250" gives 250 us, while
// "250ms" or "0" falls back to 100 ms.
std::chrono::microseconds default_wait_unit() {
  if (const char* env = std::getenv("TALLIX_XPORT_WAIT_UNIT_US")) {
    char* end = nullptr;
    unsigned long long v = std::strtoull(env, &end, 10);
    if (end != env && *end == '\0' && v > 0 && v <= 60'000'000ull) return std::chrono::microseconds(v);
  }
  return std::chrono::milliseconds(100);
}

struct Front {
  std::mutex mu;
  // Owns the backend; `backend` below is the same pointer, kept for reading without the lock.
  std::unique_ptr<XportBackend> custom;  // null: the in-process backend
  std::atomic<XportBackend*> backend{nullptr};
  std::atomic<int64_t> wait_unit_us{default_wait_unit().count()};

  // fault plan
  unsigned fail_sends = 0;
  int fail_send_errno = 0;
  std::deque<int> fail_recvs;
  unsigned withhold = 0;
  unsigned delay_n = 0;
  std::chrono::microseconds delay{0};
  unsigned truncate_n = 0;
  uint32_t truncate_len = 0;
  // xport_send() turns the counts above into entries under the token it got, and xport_recv() uses
  // them up by token, so a reply meets its own fault even when replies are fetched out of order.
  std::unordered_set<uint32_t> withheld_tokens;
  std::unordered_map<uint32_t, std::chrono::microseconds> delayed_tokens;
  std::unordered_map<uint32_t, uint32_t> truncated_tokens;
  // Lets sends and receives pass by the plan without locking; kept true to it by rearm().
  std::atomic<bool> faults_armed{false};

  // logs
  std::atomic<bool> logging{false};
  std::vector<SentRecord> sent_log;
  std::vector<RecvRecord> recv_log;
  // Signed because xport_reset() may zero it while messages are still held, and their later drops
  // take it below zero.
  std::atomic<int64_t> live_messages{0};

  // The environment may name a backend (TALLIX_XPORT); it is looked at once,
  // before the first exchange or the first explicit choice.
  // call_once itself sets thread-local state on every call: the flag below
  // keeps the exchanges after the first from reaching it.
  std::once_flag env_once;
  std::atomic<bool> env_selected{false};
  void select_from_environment() {
    if (env_selected.load(std::memory_order_acquire)) return;
    select_once();
    env_selected.store(true, std::memory_order_release);
  }
  void select_once() {
    std::call_once(env_once, [this] {
      if (auto b = xport_backend_from_environment()) {
        std::lock_guard<std::mutex> lock(mu);
        backend.store(b.get(), std::memory_order_release);
        custom = std::move(b);
      }
    });
  }

  // The backend exchanges go through now: the one chosen, else in-process.
  XportBackend& active_backend() {
    select_from_environment();
    XportBackend* b = backend.load(std::memory_order_acquire);
    return b != nullptr ? *b : xport_inproc_backend();
  }

  void rearm() {
    faults_armed = fail_sends != 0 || !fail_recvs.empty() || withhold != 0 || delay_n != 0 ||
                   truncate_n != 0 || !withheld_tokens.empty() || !delayed_tokens.empty() ||
                   !truncated_tokens.empty();
  }
};

Front& front() {
  static Front* f = new Front();  // lives as long as the process
  return *f;
}

bool is_message(const XportMessage* m, uint64_t kind) {
  return m != nullptr && m->opaque[kWordTag] == (kMagic | kind);
}

}  // namespace

// The environment is settled first, so that it cannot replace this explicit choice later. That has
// to happen before locking, since select_once() takes `mu` itself. A null backend selects the
// in-process one.
void xport_set_backend(std::unique_ptr<XportBackend> backend) {
  Front& f = front();
  f.select_from_environment();
  std::lock_guard<std::mutex> lock(f.mu);
  // Stored before the move below, which leaves `backend` null.
  f.backend.store(backend.get(), std::memory_order_release);
  f.custom = std::move(backend);
}

// Hands ownership to the caller and returns to the in-process backend; the result is null if that
// one was already in use.
std::unique_ptr<XportBackend> xport_take_backend() {
  Front& f = front();
  f.select_from_environment();
  std::lock_guard<std::mutex> lock(f.mu);
  f.backend.store(nullptr, std::memory_order_release);
  return std::move(f.custom);
}

uint64_t xport_daemon_epoch() { return front().active_backend().daemon_epoch(); }

int xport_platform_exchange(const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
                            std::chrono::microseconds wait, ReplyBuffer* reply) {
  XportBackend& b = front().active_backend();
  uint32_t token = 0;
  if (int err = b.send(0, to, opcode, payload, length, &token); err != 0) return err;
  b.sent_dropped(0, token);
  return b.recv(0, token, wait, reply);
}

void xport_set_wait_unit(std::chrono::microseconds unit) {
  // A unit of 0 or less becomes 1 us, so a nonzero wait value never turns into no wait.
  front().wait_unit_us = unit.count() > 0 ? unit.count() : 1;
}

std::chrono::microseconds xport_wait_unit() { return std::chrono::microseconds(front().wait_unit_us.load()); }

void xport_fail_sends(unsigned n, int err) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.fail_sends = n;
  f.fail_send_errno = err;
  f.rearm();
}

// One entry is used per receive, in order. An entry of 0 makes that receive succeed with an empty
// reply.
void xport_fail_recvs(std::vector<int> errs) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.fail_recvs.assign(errs.begin(), errs.end());
  f.rearm();
}

void xport_withhold_replies(unsigned n) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.withhold = n;
  f.rearm();
}

void xport_delay_replies(unsigned n, std::chrono::microseconds delay) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.delay_n = n;
  f.delay = delay;
  f.rearm();
}

void xport_truncate_replies(unsigned n, uint32_t length) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.truncate_n = n;
  f.truncate_len = length;
  f.rearm();
}

// The errno, delay and length settings can stay, as they are read only while their counts are
// nonzero.
void xport_clear_faults() {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  f.fail_sends = 0;
  f.fail_recvs.clear();
  f.withhold = 0;
  f.delay_n = 0;
  f.truncate_n = 0;
  f.withheld_tokens.clear();
  f.delayed_tokens.clear();
  f.truncated_tokens.clear();
  f.rearm();
}

void xport_set_logging(bool on) {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  // Turned on, the logs start empty: what an earlier run logged is not this one's.
  if (on && !f.logging) {
    f.sent_log.clear();
    f.recv_log.clear();
  }
  f.logging = on;
}

std::vector<SentRecord> xport_sent_log() {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.sent_log;
}

std::vector<RecvRecord> xport_recv_log() {
  Front& f = front();
  std::lock_guard<std::mutex> lock(f.mu);
  return f.recv_log;
}

size_t xport_undropped_messages() {
  int64_t n = front().live_messages.load();
  return n > 0 ? static_cast<size_t>(n) : 0;
}

void xport_reset() {
  xport_clear_faults();
  Front& f = front();
  {
    std::lock_guard<std::mutex> lock(f.mu);
    f.sent_log.clear();
    f.recv_log.clear();
    f.logging = false;
  }
  f.wait_unit_us = default_wait_unit().count();
  f.live_messages = 0;
  f.active_backend().reset();
}

}  // namespace tallix::platform

using namespace tallix::platform;

extern "C" {

int xport_send(uint32_t handle, const XportAddress* to, uint32_t opcode, const void* payload, uint32_t length,
               XportMessage* sent, uint32_t /*flags*/, uint32_t /*reserved*/) {
  Front& f = front();
  if (to == nullptr || sent == nullptr || (payload == nullptr && length != 0)) {
    errno = EINVAL;
    return -1;
  }
  const auto* bytes = static_cast<const uint8_t*>(payload);
  if (f.logging) {
    std::lock_guard<std::mutex> lock(f.mu);
    f.sent_log.push_back(SentRecord{handle, *to, opcode, std::vector<uint8_t>(bytes, bytes + length)});
  }
  if (f.faults_armed) {
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.fail_sends != 0) {
      --f.fail_sends;
      f.rearm();
      errno = f.fail_send_errno;
      return -1;
    }
  }
  uint32_t token = 0;
  call_clock::step_begins();
  int err = f.active_backend().send(handle, *to, opcode, bytes, length, &token);
  call_clock::step_ended();
  if (err != 0) {
    // The library gives the call up when its send fails: what it does next
    // is another call, with its own wait.
    call_clock::call_ended();
    errno = err;
    return -1;
  }
  if (f.faults_armed) {
    std::lock_guard<std::mutex> lock(f.mu);
    if (f.withhold != 0) {
      --f.withhold;
      f.withheld_tokens.insert(token);
    }
    if (f.delay_n != 0) {
      --f.delay_n;
      f.delayed_tokens[token] = f.delay;
    }
    if (f.truncate_n != 0) {
      --f.truncate_n;
      f.truncated_tokens[token] = f.truncate_len;
    }
    f.rearm();
  }
  std::memset(sent, 0, sizeof *sent);
  sent->opaque[kWordTag] = kMagic | kKindSent;
  sent->opaque[kWordToken] = token;
  sent->opaque[kWordHandle] = handle;
  f.live_messages.fetch_add(1);
  return 0;
}

uint32_t xport_reply_token_get(XportMessage* sent) {
  if (!is_message(sent, kKindSent)) return 0;
  return static_cast<uint32_t>(sent->opaque[kWordToken]);
}

int xport_drop(uint32_t handle, XportMessage* msg) {
  Front& f = front();
  if (is_message(msg, kKindSent)) {
    f.active_backend().sent_dropped(handle, static_cast<uint32_t>(msg->opaque[kWordToken]));
  } else if (is_message(msg, kKindReply)) {
    // A payload lent from a connection's region goes back to whoever lent
    // it (the connection then serves the next exchange); a buffer goes back
    // to the backend, which may fill it with a later reply instead of
    // allocating (and faulting in) a new one.
    if (auto* lease = reinterpret_cast<ReplyLease*>(static_cast<uintptr_t>(msg->opaque[kWordLease])))
      lease->end();
    else
      f.active_backend().reply_dropped(
          reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(msg->opaque[kWordData])),
          static_cast<size_t>(msg->opaque[kWordCapacity]));
  } else {
    return -1;
  }
  std::memset(msg, 0, sizeof *msg);
  f.live_messages.fetch_sub(1);
  return 0;
}

int xport_recv(uint32_t handle, XportMessage* reply, XportRecvOptions* opts) {
  Front& f = front();
  if (reply == nullptr || opts == nullptr) {
    errno = EINVAL;
    return -1;
  }
  const uint32_t token = opts->word[3];
  // The wait counts from the call's first step (learning the port table,
  // sending), so what came before the receive is part of it.
  const auto wait =
      call_clock::receive_left(std::chrono::microseconds(f.wait_unit_us.load()) * opts->word[2]);
  int result = 0;
  ReplyBuffer buffer;
  bool injected = false;
  std::chrono::microseconds delay{0};
  bool withheld = false;
  uint32_t cut = UINT32_MAX;
  if (f.faults_armed) {
    std::lock_guard<std::mutex> lock(f.mu);
    if (!f.fail_recvs.empty()) {
      result = f.fail_recvs.front();
      f.fail_recvs.pop_front();
      injected = true;
    } else {
      withheld = f.withheld_tokens.erase(token) != 0;
      if (auto it = f.delayed_tokens.find(token); it != f.delayed_tokens.end()) {
        delay = it->second;
        f.delayed_tokens.erase(it);
      }
      if (auto it = f.truncated_tokens.find(token); it != f.truncated_tokens.end()) {
        cut = it->second;
        f.truncated_tokens.erase(it);
      }
    }
    f.rearm();
  }
  if (!injected) {
    if (withheld || delay > wait) {
      // The reply comes too late or never: the wait runs out, and whatever
      // the service sent is thrown away.
      std::this_thread::sleep_for(wait);
      ReplyBuffer late;
      (void)f.active_backend().recv(handle, token, std::chrono::microseconds(0), &late);
      result = ETIMEDOUT;
    } else {
      if (delay.count() > 0) std::this_thread::sleep_for(delay);
      result = f.active_backend().recv(handle, token, wait - delay, &buffer);
      if (result == 0 && cut != UINT32_MAX) buffer.truncate(cut);
    }
  }
  call_clock::receive_ended(result);
  if (f.logging) {
    std::lock_guard<std::mutex> lock(f.mu);
    f.recv_log.push_back(RecvRecord{handle, *opts, result});
  }
  if (result != 0) {
    errno = result;
    return -1;
  }
  const size_t size = buffer.size();
  std::memset(reply, 0, sizeof *reply);
  reply->opaque[kWordTag] = kMagic | kKindReply;
  reply->opaque[kWordToken] = token;
  reply->opaque[kWordLen] = size;
  size_t capacity = 0;
  ReplyLease* lease = nullptr;
  reply->opaque[kWordData] = reinterpret_cast<uintptr_t>(buffer.release(&capacity, &lease));
  reply->opaque[kWordCapacity] = capacity;
  reply->opaque[kWordLease] = reinterpret_cast<uintptr_t>(lease);
  reply->opaque[kWordHandle] = handle;
  f.live_messages.fetch_add(1);
  return 0;
}

// The pointer is the message's own storage and is good only until xport_drop().
void* xport_payload_get(XportMessage* reply) {
  if (!is_message(reply, kKindReply)) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(reply->opaque[kWordData]));
}

uint32_t xport_payload_len(XportMessage* reply) {
  if (!is_message(reply, kKindReply)) return 0;
  return static_cast<uint32_t>(reply->opaque[kWordLen]);
}

}  // extern "C"
