// In-process backend of the stand-in transport: a registry of service
// handlers by address. A send calls the handler on the sender's thread and
// keeps its reply under a fresh token until a receive collects it.
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "spare_replies.h"
#include "tallix_platform/xport_service.h"

namespace tallix::platform {

namespace {

uint64_t address_key(const XportAddress& a) { return (uint64_t{a.node} << 32) | a.service; }

class InprocBackend final : public XportBackend {
 public:
  bool add(const XportAddress& address, ServiceHandler handler) {
    if (!handler) return false;
    std::lock_guard<std::mutex> lock(mu_);
    services_[address_key(address)] = std::make_shared<ServiceHandler>(std::move(handler));
    return true;
  }

  void remove(const XportAddress& address) {
    std::lock_guard<std::mutex> lock(mu_);
    services_.erase(address_key(address));
  }

  int send(uint32_t handle, const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
           uint32_t* token) override {
    std::shared_ptr<ServiceHandler> handler;
    uint32_t t;
    {
      std::lock_guard<std::mutex> lock(mu_);
      auto it = services_.find(address_key(to));
      if (it == services_.end()) return ECONNREFUSED;
      handler = it->second;
      t = next_token_++;
      if (next_token_ == 0) next_token_ = 1;
    }
    *token = t;
    ServiceRequest request{handle, to, opcode, payload, length};
    // A buffer kept from a dropped reply, which a service that fills the
    // buffer it is given (assign, resize) writes again without allocating.
    ReplyBuffer reply = spares_.take();
    if (!(*handler)(request, &reply)) return 0;  // the service keeps silent
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mu_);
      put_locked(t, std::move(reply));
      wake = waiting_ != 0;
    }
    if (wake) cv_.notify_all();
    return 0;
  }

  int recv(uint32_t, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) override {
    std::unique_lock<std::mutex> lock(mu_);
    if (!take_locked(token, reply)) {
      // Only a reply that has not come yet needs the clock.
      ++waiting_;
      const bool came = cv_.wait_for(lock, wait, [&] { return take_locked(token, reply); });
      --waiting_;
      if (!came) return ETIMEDOUT;
    }
    return 0;
  }

  void reply_dropped(uint8_t* data, size_t capacity) override { spares_.give(data, capacity); }

  void reset() override {
    std::lock_guard<std::mutex> lock(mu_);
    for (Slot& s : slots_) s = Slot{};
    overflow_.clear();
    spares_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint64_t, std::shared_ptr<ServiceHandler>> services_;
  // Replies not yet collected: in the slot of their token, or (when that
  // slot holds an older reply nobody collected) in the overflow map, so that
  // an exchange costs no allocation of its own.
  struct Slot {
    bool full = false;
    uint32_t token = 0;
    ReplyBuffer reply;
  };
  static constexpr size_t kSlots = 64;
  static size_t slot_of(uint32_t token) { return token % kSlots; }

  void put_locked(uint32_t token, ReplyBuffer reply) {
    Slot& s = slots_[slot_of(token)];
    if (s.full && s.token != token) {
      overflow_[token] = std::move(reply);
      return;
    }
    s.full = true;
    s.token = token;
    s.reply = std::move(reply);
  }

  bool take_locked(uint32_t token, ReplyBuffer* out) {
    Slot& s = slots_[slot_of(token)];
    if (s.full && s.token == token) {
      *out = std::move(s.reply);
      s.full = false;
      return true;
    }
    if (overflow_.empty()) return false;
    auto it = overflow_.find(token);
    if (it == overflow_.end()) return false;
    *out = std::move(it->second);
    overflow_.erase(it);
    return true;
  }

  std::array<Slot, kSlots> slots_;
  std::unordered_map<uint32_t, ReplyBuffer> overflow_;
  // A few, as many as the slots that are commonly in use at once.
  SpareReplies spares_{16, size_t{64} << 20};
  unsigned waiting_ = 0;  // receives waiting for a reply that has not come
  uint32_t next_token_ = 1;
};

InprocBackend& inproc() {
  static InprocBackend* backend = new InprocBackend();  // lives as long as the process
  return *backend;
}

}  // namespace

XportBackend& xport_inproc_backend() { return inproc(); }

bool xport_register_service(const XportAddress& address, ServiceHandler handler) {
  return inproc().add(address, std::move(handler));
}

void xport_unregister_service(const XportAddress& address) { inproc().remove(address); }

}  // namespace tallix::platform
