// In-process backend of the stand-in transport: a registry of service
// handlers by address. A send calls the handler on the sender's thread and
// keeps its reply under a fresh token until a receive collects it.
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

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
    ReplyBuffer reply;
    if (!(*handler)(request, &reply)) return 0;  // the service keeps silent
    {
      std::lock_guard<std::mutex> lock(mu_);
      pending_[t] = std::move(reply);
    }
    cv_.notify_all();
    return 0;
  }

  int recv(uint32_t, uint32_t token, std::chrono::microseconds wait, ReplyBuffer* reply) override {
    std::unique_lock<std::mutex> lock(mu_);
    auto it = pending_.find(token);
    if (it == pending_.end()) {
      // Only a reply that has not come yet needs the clock.
      auto ready = [&] { return pending_.count(token) != 0; };
      if (!cv_.wait_for(lock, wait, ready)) return ETIMEDOUT;
      it = pending_.find(token);
    }
    *reply = std::move(it->second);
    pending_.erase(it);
    return 0;
  }

  void reset() override {
    std::lock_guard<std::mutex> lock(mu_);
    pending_.clear();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::map<uint64_t, std::shared_ptr<ServiceHandler>> services_;
  std::unordered_map<uint32_t, ReplyBuffer> pending_;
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
