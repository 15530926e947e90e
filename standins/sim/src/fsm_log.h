// The log of the service's request state machine. Every request moves
//   RECEIVED -> DECODED -> SERVED -> REPLIED
// or leaves the road at REFUSED (malformed or unknown), FAULTED (the fault
// switch took it), DELAYED (a reply held back) or SILENT (no reply sent).
// The log keeps the last transitions in a ring.
#ifndef TALLIX_SIM_FSM_LOG_H
#define TALLIX_SIM_FSM_LOG_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tallix::sim {

enum class ReqState : uint8_t {
  kIdle,
  kReceived,
  kDecoded,
  kRefused,
  kServed,
  kFaulted,
  kDelayed,
  kReplied,
  kSilent
};
const char* req_state_name(ReqState s);

class FsmLog {
 public:
  explicit FsmLog(size_t capacity) : capacity_(capacity) {}
  void add(uint64_t seq, uint32_t opcode, ReqState from, ReqState to, uint64_t sim_ns, uint32_t detail);
  // The last `last` transitions (0: all kept), oldest first.
  std::string text(size_t last) const;
  size_t size() const { return entries_.size(); }
  size_t memory_bytes() const { return entries_.size() * sizeof(Entry); }

 private:
  struct Entry {
    uint64_t seq;
    uint64_t sim_ns;
    uint32_t opcode;
    uint32_t detail;  // request length, result or fault value
    ReqState from, to;
  };
  size_t capacity_;
  uint64_t recorded_ = 0;
  std::deque<Entry> entries_;
};

}  // namespace tallix::sim

#endif
