// The daemon's thread for a connection runs on the CPU its client sends
// from, follows it when it moves, and lets go when a side spins; a daemon
// told not to, a client without a region (which says no CPU), or a CPU the
// daemon may not use leave the thread where the kernel puts it.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "eventually.h"
#include "intf_requests.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_platform/xport_spin.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

// A 32-bit client offers no region, so names no CPU; under a cross build's
// emulator the CPUs a thread runs on are the emulator's.
#ifdef TALLIX_TEST_UNDER_EMULATOR
constexpr bool kCpusNamed = false;
#else
constexpr bool kCpusNamed = sizeof(void*) >= 8;
#endif

std::vector<int> cpus_of(const cpu_set_t& set) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(static_cast<size_t>(cpu), &set)) cpus.push_back(cpu);
  return cpus;
}

void set_own_cpus(const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(static_cast<size_t>(cpu), &set);
  ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
}

// The CPUs each thread of process `pid` may run on, as the kernel lists them.
std::vector<std::string> thread_cpu_lists(pid_t pid) {
  std::vector<std::string> lists;
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return lists;
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream status(dir + "/" + e->d_name + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("Cpus_allowed_list:", 0) == 0)
        lists.push_back(line.substr(line.find_first_not_of(" \t", 18)));
  }
  closedir(d);
  return lists;
}

// Every thread of process `pid` (and so each it starts later) on `cpus`.
void set_process_cpus(pid_t pid, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (int cpu : cpus) CPU_SET(static_cast<size_t>(cpu), &set);
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr);
  while (const dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') {
      // A thread may end between the listing and the call (qemu-user's own do).
      const int rc = sched_setaffinity(std::atoi(e->d_name), sizeof set, &set);
      EXPECT_TRUE(rc == 0 || errno == ESRCH) << e->d_name << ": " << std::strerror(errno);
    }
  }
  closedir(d);
}

int threads_on(pid_t pid, int cpu) {
  int n = 0;
  for (const std::string& l : thread_cpu_lists(pid)) n += l == std::to_string(cpu);
  return n;
}

class CpuFollowTest : public ::testing::Test {
 protected:
  CpuFollowTest() : daemon(dir.path()) {
    cpu_set_t set;
    EXPECT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
    own = cpus_of(set);
  }
  ~CpuFollowTest() override {
    set_own_cpus(own);
    p::xport_set_spin_budget(std::chrono::microseconds(0));
    p::xport_use_inproc();
    p::xport_reset();
    unsetenv("TALLIX_XPORT_SHM");
  }
  void start(std::vector<std::string> args = {}) {
    daemon.set_extra_args(std::move(args));
    ASSERT_TRUE(daemon.start()) << daemon.log();
    p::xport_reset();
    ASSERT_TRUE(p::xport_use_socket(dir.path()));
  }
  // Gets of one port from this thread on `cpu` (the first on a connection
  // goes before its region is taken); their replies are whole.
  void get_from(int cpu) {
    set_own_cpus({cpu});
    for (int i = 0; i < 2; ++i) {
      Bytes reply;
      ASSERT_EQ(exchange(13, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {0x1a010001}), &reply),
                0);
      ASSERT_EQ(reply.size(), 53u + 548u);
    }
  }
  std::vector<int> own;
  TempDir dir;
  StatsdProcess daemon;
};

TEST_F(CpuFollowTest, TheConnectionsThreadFollowsItsClientAndLetsGoWhenASideSpins) {
  if (!kCpusNamed) GTEST_SKIP() << "no region, or CPUs the emulator's";
  if (own.size() < 2) GTEST_SKIP() << "one CPU: nothing to follow";
  start();
  get_from(own[0]);
  EXPECT_TRUE(eventually([&] { return threads_on(daemon.pid(), own[0]) == 1; }));
  get_from(own[1]);
  EXPECT_TRUE(eventually([&] { return threads_on(daemon.pid(), own[1]) == 1; }));
  EXPECT_EQ(threads_on(daemon.pid(), own[0]), 0);
  // A client that spins for its reply: the thread runs anywhere again.
  p::xport_set_spin_budget(std::chrono::microseconds(2000));
  get_from(own[1]);
  EXPECT_TRUE(eventually([&] { return threads_on(daemon.pid(), own[1]) == 0; }));
}

TEST_F(CpuFollowTest, NothingIsFollowedWhenTheCpuIsNotSaidOrNotToBeTaken) {
  if (own.size() < 3) GTEST_SKIP() << "fewer than three CPUs";
  const struct {
    const char* what;
    std::vector<std::string> args;
    bool frames;
    std::vector<int> daemon_cpus;  // empty: as started
  } cases[] = {
      {"the daemon told not to", {"--no-follow-cpu"}, false, {}},
      {"a client without a region", {}, true, {}},
      {"a CPU the daemon may not use", {}, false, {own[0], own[1]}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.frames) setenv("TALLIX_XPORT_SHM", "off", 1);
    start(c.args);
    if (!c.daemon_cpus.empty()) set_process_cpus(daemon.pid(), c.daemon_cpus);
    get_from(own[2]);
    for (const std::string& l : thread_cpu_lists(daemon.pid())) EXPECT_NE(l, std::to_string(own[2]));
    EXPECT_EQ(daemon.stop(), 0);
    unsetenv("TALLIX_XPORT_SHM");
  }
}

}  // namespace
