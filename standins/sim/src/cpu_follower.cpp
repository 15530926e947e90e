// Moving a connection's thread to its client's CPU.
#include "cpu_follower.h"

namespace tallix::sim {

// Pid 0 means the calling thread, so the object must be created on the thread it will move.
CpuFollower::CpuFollower(bool on) : on_(on) {
  CPU_ZERO(&allowed_);
  if (on_ && sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) on_ = false;
}

bool CpuFollower::follow(uint32_t cpu_plus_one) {
  if (!on_ || cpu_plus_one == 0 || cpu_plus_one > CPU_SETSIZE) return false;
  // The value is one above the CPU number: 4 means CPU 3.
  const int cpu = static_cast<int>(cpu_plus_one - 1);
  if (cpu == pinned_) return true;
  if (cpu == refused_) return false;
  const auto bit = static_cast<size_t>(cpu);
  if (!CPU_ISSET(bit, &allowed_)) {
    refused_ = cpu;
    return false;
  }
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(bit, &one);
  if (sched_setaffinity(0, sizeof one, &one) != 0) {
    refused_ = cpu;  // offline, or taken from the daemon's cpuset since
    return false;
  }
  pinned_ = cpu;
  return true;
}

void CpuFollower::release() {
  if (pinned_ < 0) return;
  // pinned_ is kept when the call fails, so a later release() tries again.
  if (sched_setaffinity(0, sizeof allowed_, &allowed_) == 0) pinned_ = -1;
}

}  // namespace tallix::sim
