/*
 * Keeps the latest request state transitions in a bounded queue and renders them as a table, one
 * row each. Adding to a full queue drops the oldest entry, while a separate count goes on rising,
 * so the heading can show how many were ever recorded beside how many are listed.
 */
#include "fsm_log.h"

#include <cstdio>

namespace tallix::sim {

const char* req_state_name(ReqState s) {
  switch (s) {
    case ReqState::kIdle: return "IDLE";
    case ReqState::kReceived: return "RECEIVED";
    case ReqState::kDecoded: return "DECODED";
    case ReqState::kRefused: return "REFUSED";
    case ReqState::kServed: return "SERVED";
    case ReqState::kFaulted: return "FAULTED";
    case ReqState::kDelayed: return "DELAYED";
    case ReqState::kReplied: return "REPLIED";
    case ReqState::kSilent: return "SILENT";
  }
  // Reached only by a value outside the enumerators.
  return "?";
}

void FsmLog::add(uint64_t seq, uint32_t opcode, ReqState from, ReqState to, uint64_t sim_ns,
                 uint32_t detail) {
  if (entries_.size() == capacity_) entries_.pop_front();
  entries_.push_back(Entry{seq, sim_ns, opcode, detail, from, to});
  ++recorded_;
}

std::string FsmLog::text(size_t last) const {
  // With 10 entries kept, last = 3 starts the loop at index 7, while 0 or 50 gives n = 10 and
  // starts at 0. The clamp also keeps size() - n from wrapping below zero.
  const size_t n = last == 0 || last > entries_.size() ? entries_.size() : last;
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "Request state machine log: last %zu of %llu transitions\n", n,
                static_cast<unsigned long long>(recorded_));
  out += line;
  out += "     seq  time(s)      opcode  transition             detail\n";
  for (size_t i = entries_.size() - n; i < entries_.size(); ++i) {
    const Entry& e = entries_[i];
    char tr[40];
    std::snprintf(tr, sizeof tr, "%s->%s", req_state_name(e.from), req_state_name(e.to));
    std::snprintf(line, sizeof line, "%8llu  %11.3f  0x%04x  %-21s  0x%08x\n",
                  static_cast<unsigned long long>(e.seq), static_cast<double>(e.sim_ns) / 1e9, e.opcode, tr,
                  e.detail);
    out += line;
  }
  return out;
}

}  // namespace tallix::sim
