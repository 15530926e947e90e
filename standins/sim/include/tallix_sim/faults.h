// The simulated switch's fault switch, for tests and demonstrations.
#ifndef TALLIX_SIM_FAULTS_H
#define TALLIX_SIM_FAULTS_H

#include <cstdint>

namespace tallix::sim {

enum class FaultKind : uint32_t {
  kNone = 0,
  kErrorCode = 1,  // refuse the request: the reply carries `value` as its result
  kShortReply = 2,  // serve it, then cut the reply to `value` bytes
  kMalformedReply = 3,  // serve it, then make the reply claim more than it holds
  kDelay = 4,  // serve it, reply after `value` milliseconds (at most 60000)
  kNoReply = 5,  // drop the request: no reply at all
};

struct Fault {
  FaultKind kind = FaultKind::kNone;
  uint32_t value = 0;
  uint32_t count = 1;  // requests it applies to; 0: until cleared
  uint32_t opcode = 0;  // only requests with this opcode; 0: any counter or diagnostics request
};

const char* fault_kind_name(FaultKind kind);

}  // namespace tallix::sim

#endif
