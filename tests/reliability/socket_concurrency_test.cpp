// Many threads running exchanges at once over the socket to the simulated
// switch's daemon, with interrupted and failing receives spread among them:
// every call gets its own records, and the three receive counters account
// exactly for every fault the transport handed out.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "socket_daemon.h"
#include "tallix/tallix.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/control.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr int kThreads = 8;
constexpr int kCalls = 40;
constexpr uint32_t kHandle = 1;

uint32_t key_id(const CounterList* list, uint32_t i) {
  const auto* b = reinterpret_cast<const uint8_t*>(list) + 4 + 548 * size_t{i} + 4;
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

TEST(SocketConcurrencyTest, ThreadsGetTheirOwnRecordsAndTheCountersAccountForEveryFault) {
  SocketDaemon daemon;
  ASSERT_TRUE(daemon.running());
  p::xport_reset();
  // Nothing here waits for a timeout: the wait only bounds a reply that
  // never comes. Under ThreadSanitizer on a busy machine every thread's
  // exchange has been seen to stall for 200-250 ms at once while the
  // daemon's connection threads come and go, so a receive gets 2 s.
  p::xport_set_wait_unit(std::chrono::milliseconds(200));
  ASSERT_EQ(tallix::sim::control_register_chassis(kHandle), 0);
  const auto ports = p::ifidx_ports();
  ASSERT_GE(ports.size(), static_cast<size_t>(kThreads));

  // 90 interruptions and 10 other failures, taken by whichever receives
  // come first.
  std::vector<int> faults;
  for (int i = 0; i < 100; ++i) faults.push_back(i % 10 == 9 ? EAGAIN : EINTR);
  const uint32_t intr0 = g_tallix_recv_intr, abort0 = g_tallix_recv_abort, other0 = g_tallix_other_recv_err;
  p::xport_fail_recvs(faults);

  std::atomic<uint32_t> gave_up{0}, failed{0}, wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int k = 0; k < kCalls; ++k) {
        CounterList* list = nullptr;
        uint32_t want;
        uint32_t rc;
        if (k % 2 == 0) {
          want = ports[static_cast<size_t>(t)].if_index;
          IfIndexRangeList* one =
              static_cast<IfIndexRangeList*>(std::malloc(sizeof(IfIndexRangeList) + sizeof(IfIndexRange)));
          one->count = 1;
          one->range[0] = IfIndexRange{want, want};
          rc = tallix_get_intf_counters(kHandle, one, &list, 0);
          std::free(one);
        } else {
          want = 100 + static_cast<uint32_t>(t * 10 + k % 10);  // VLANs 100-199 are in the table
          rc = tallix_get_vlan_counters(kHandle, &want, 1, &list, 0);
        }
        if (rc == EINTR)
          ++gave_up;
        else if (rc == EAGAIN)
          ++failed;
        else if (rc != 0)
          ++wrong;
        if (rc == 0 && (list == nullptr || key_id(list, 0) != want)) ++wrong;
        tallix_lib_free(list);
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0u);
  EXPECT_EQ(g_tallix_recv_intr - intr0, 90u);
  EXPECT_EQ(g_tallix_recv_abort - abort0, gave_up.load());
  EXPECT_EQ(g_tallix_other_recv_err - other0, failed.load());
  EXPECT_EQ(failed.load(), 10u);
  p::xport_reset();
  EXPECT_TRUE(daemon.stop()) << "the daemon did not exit cleanly";
}

}  // namespace
