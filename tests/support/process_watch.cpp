/*
 * Takes snapshots of a process from /proc through filesystem calls that fill an error code instead
 * of throwing, so a failure midway gives a short result.
 */
#include "process_watch.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace tallix::test {

size_t fd_count(pid_t pid) {
  std::error_code ec;
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
    ++n;
  return n;
}

std::string fd_targets(pid_t pid) {
  std::error_code ec;
  std::string out;
  for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
       !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    std::error_code lec;
    // A descriptor closed since it was listed has no link left to read and shows as "?".
    const auto target = std::filesystem::read_symlink(it->path(), lec);
    out += it->path().filename().string() + " -> " + (lec ? std::string("?") : target.string()) + "\n";
  }
  return out;
}

long status_value(pid_t pid, const std::string& name) {
  std::ifstream f("/proc/" + std::to_string(pid) + "/status");
  // The colon must follow the name directly; atol skips blanks and stops at the unit, so "VmRSS:
  // 1234 kB" gives 1234.
  for (std::string line; std::getline(f, line);)
    if (line.rfind(name + ":", 0) == 0) return std::atol(line.c_str() + name.size() + 1);
  return -1;
}

}  // namespace tallix::test
