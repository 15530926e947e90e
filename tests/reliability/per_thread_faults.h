// A transport backend that fails receives by a plan of the calling thread:
// each thread queues the errno values its own next receives end with, so
// threads that run at once still get exactly the faults they were given.
// Everything else goes to the backend behind it.
#ifndef TALLIX_TESTS_RELIABILITY_PER_THREAD_FAULTS_H
#define TALLIX_TESTS_RELIABILITY_PER_THREAD_FAULTS_H

#include <deque>

#include "tallix_platform/xport_service.h"

namespace tallix::test {

class PerThreadFaults final : public platform::XportBackend {
 public:
  explicit PerThreadFaults(platform::XportBackend& next) : next_(next) {}

  // The calling thread's next receives fail with these errno values.
  static void plan(std::initializer_list<int> errs) { queue().insert(queue().end(), errs); }
  static void clear() { queue().clear(); }

  int send(uint32_t handle, const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
           uint32_t* token) override {
    return next_.send(handle, to, opcode, payload, length, token);
  }
  int recv(uint32_t handle, uint32_t token, std::chrono::microseconds wait,
           platform::ReplyBuffer* reply) override {
    if (!queue().empty()) {
      int err = queue().front();
      queue().pop_front();
      return err;  // the reply stays with the service until reset
    }
    return next_.recv(handle, token, wait, reply);
  }
  void sent_dropped(uint32_t handle, uint32_t token) override { next_.sent_dropped(handle, token); }
  void reset() override { next_.reset(); }

 private:
  static std::deque<int>& queue() {
    thread_local std::deque<int> q;
    return q;
  }
  platform::XportBackend& next_;
};

}  // namespace tallix::test

#endif
