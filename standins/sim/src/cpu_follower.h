// A connection's thread running where its client runs. The client says in
// its reply region which CPU it sent its request from; the thread moves
// there, so that the client's send wakes it on a CPU already awake (the one
// the client is about to sleep on) and its answer wakes the client there
// too: no exchange waits for an idle CPU to come out of its halt, which on
// a virtual machine costs more than a small exchange itself. A move costs
// one system call, made only when the client's CPU changes.
//
// It follows only CPUs the daemon may use (its affinity when the thread
// began); a CPU outside them is remembered and not tried again until the
// client names another. Not while either side spins: a side spinning on
// the CPU the other needs only delays it (release() gives the thread back
// the daemon's CPUs).
#ifndef TALLIX_SIM_CPU_FOLLOWER_H
#define TALLIX_SIM_CPU_FOLLOWER_H

#include <sched.h>

#include <cstdint>

namespace tallix::sim {

class CpuFollower {
 public:
  // Reads the calling thread's CPUs; `on` false: follow() does nothing.
  explicit CpuFollower(bool on);
  // Moves the calling thread to the CPU `cpu_plus_one` names (0: not known,
  // nothing done); true when the thread runs only there now.
  bool follow(uint32_t cpu_plus_one);
  // Back to the CPUs the thread had at the start.
  void release();
  // The CPU the thread was moved to, -1 when none.
  int pinned() const { return pinned_; }

 private:
  bool on_;
  cpu_set_t allowed_;
  int pinned_ = -1;
  int refused_ = -1;  // the last CPU that could not be taken
};

}  // namespace tallix::sim

#endif
