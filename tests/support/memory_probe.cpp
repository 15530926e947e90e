/*
 * Measures shared memory by moving a process into a cgroup of its own. The constructor tries the
 * unified hierarchy, then the memory controller's, and leaves dir_ empty if neither works. bytes()
 * reads the group's memory.stat when own() holds, else the machine-wide figure.
 */
#include "memory_probe.h"

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace tallix::test {

namespace {

// This process's cgroup path in the hierarchy that has `controller`
// ("" for the unified one), from /proc/self/cgroup; empty when there is none.
std::string own_cgroup(const std::string& controller, bool* found) {
  std::ifstream f("/proc/self/cgroup");
  *found = false;
  for (std::string line; std::getline(f, line);) {
    const size_t a = line.find(':'), b = line.find(':', a + 1);
    if (a == std::string::npos || b == std::string::npos) continue;
    const std::string names = line.substr(a + 1, b - a - 1);
    // Commas around both sides make only whole names match: "memory" is found in "cpu,memory". The
    // unified hierarchy's line has an empty name list.
    const bool match = controller.empty()
                           ? names.empty()
                           : ("," + names + ",").find("," + controller + ",") != std::string::npos;
    if (match) {
      *found = true;
      return line.substr(b + 1);
    }
  }
  return "";
}

bool write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
  // Flushing sends the text to the kernel now, so a refused write shows in the returned state.
  f.flush();
  return static_cast<bool>(f);
}

}  // namespace

MemoryProbe::MemoryProbe(pid_t pid) : pid_(pid) {
  struct Hierarchy {
    std::string mount, controller;
  } tries[] = {{"/sys/fs/cgroup", ""}, {"/sys/fs/cgroup/memory", "memory"}};
  for (const Hierarchy& h : tries) {
    bool found = false;
    const std::string own = own_cgroup(h.controller, &found);
    if (!found) continue;
    const std::string parent = h.mount + (own == "/" ? "" : own);
    const std::string dir = parent + "/tallix-test-" + std::to_string(getpid()) + "-" + std::to_string(pid);
    if (mkdir(dir.c_str(), 0755) != 0) continue;
    struct stat st;
    // Without memory.stat the group cannot measure anything, so it is removed and the next
    // hierarchy tried.
    if (stat((dir + "/memory.stat").c_str(), &st) != 0 ||
        !write_file(dir + "/cgroup.procs", std::to_string(pid))) {
      rmdir(dir.c_str());
      continue;
    }
    dir_ = dir;
    parent_procs_ = parent + "/cgroup.procs";
    stat_file_ = dir + "/memory.stat";
    return;
  }
}

MemoryProbe::~MemoryProbe() {
  if (dir_.empty()) return;
  (void)write_file(parent_procs_, std::to_string(pid_));
  // A cgroup can be removed only when no process is left in it, hence the move back first.
  rmdir(dir_.c_str());
}

int64_t MemoryProbe::bytes() const {
  // "shmem N" (bytes) in memory.stat, "Shmem: N kB" in /proc/meminfo.
  std::ifstream f(own() ? stat_file_ : "/proc/meminfo");
  // The trailing space keeps longer names such as "shmem_thp" from matching.
  const std::string key = own() ? "shmem " : "Shmem:";
  for (std::string line; std::getline(f, line);) {
    if (line.rfind(key, 0) != 0) continue;
    std::istringstream in(line.substr(key.size()));
    int64_t v = -1;
    if (!(in >> v)) return -1;
    return own() ? v : v * 1024;
  }
  return -1;
}

}  // namespace tallix::test
