// The shared memory a process makes the machine hold: pages of shmem files
// (memfds) it wrote, which are charged to it but not counted in its RSS and
// stay as long as any process keeps the file. Read from a memory cgroup of
// the probe's own that the process is moved into (the shmem line of its
// memory.stat), or, where no cgroup can be made, from the machine's Shmem
// (/proc/meminfo), which other processes move too.
#ifndef TALLIX_TESTS_SUPPORT_MEMORY_PROBE_H
#define TALLIX_TESTS_SUPPORT_MEMORY_PROBE_H

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tallix::test {

class MemoryProbe {
 public:
  explicit MemoryProbe(pid_t pid);
  // Moves the process back where it was (if it still runs) and removes the
  // cgroup.
  ~MemoryProbe();
  MemoryProbe(const MemoryProbe&) = delete;
  MemoryProbe& operator=(const MemoryProbe&) = delete;

  // Whether the figure is the process's own (a cgroup), not the machine's.
  bool own() const { return !stat_file_.empty(); }
  // The bytes now; -1 when they cannot be read.
  int64_t bytes() const;
  // What the figure is, for messages.
  std::string what() const { return own() ? "shmem of " + stat_file_ : "Shmem of /proc/meminfo"; }

 private:
  pid_t pid_;
  std::string dir_;  // the cgroup made for it
  std::string parent_procs_;  // where it was
  std::string stat_file_;
};

}  // namespace tallix::test

#endif
