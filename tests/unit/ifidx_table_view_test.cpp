// The stand-in interface-index service answers every lookup from the table
// in place at the time of the call: a thread's remembered table, and the
// span it remembers for the range it asked about last, never outlive a new
// table.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "chassis.h"
#include "tallix/platform.h"
#include "tallix_platform/ifidx.h"

using namespace tallix::test;

namespace {

TEST(IfidxTableView, TheSameRangeAfterANewTableGetsTheNewPorts) {
  ChassisScope chassis(ethernet_ports(1, 1, 4));
  EXPECT_EQ(expand(eth(1, 1), eth(1, 8)),
            (std::vector<uint32_t>{eth(1, 1), eth(1, 2), eth(1, 3), eth(1, 4)}));

  // Fewer ports at other places in the same range: no count, span or port
  // of the old table may show through.
  tallix::platform::ifidx_set_ports(ethernet_ports(1, 6, 7));
  EXPECT_EQ(expand(eth(1, 1), eth(1, 8)), (std::vector<uint32_t>{eth(1, 6), eth(1, 7)}));
  uint32_t v = 0;
  EXPECT_EQ(ifidx_range_port_at(eth(1, 1), eth(1, 8), &v, 2), tallix::platform::kIfidxErrNotFound);
  uint8_t type = 0;
  EXPECT_EQ(ifidx_type_get(eth(1, 1), &type), tallix::platform::kIfidxErrNotFound);
  EXPECT_TRUE(tallix::platform::ifidx_find_name("Ethernet1/6").has_value());
}

TEST(IfidxTableView, AnotherThreadSeesATableInstalledAfterItsLastLookup) {
  ChassisScope chassis(ethernet_ports(2, 1, 2));
  std::vector<uint32_t> before, after;
  bool looked = false, installed = false;
  std::mutex mu;
  std::condition_variable cv;
  std::thread reader([&] {
    std::vector<uint32_t> first = expand(eth(2, 1), eth(2, 9));
    std::unique_lock<std::mutex> lock(mu);
    before = std::move(first);
    looked = true;
    cv.notify_all();
    cv.wait(lock, [&] { return installed; });
    lock.unlock();
    after = expand(eth(2, 1), eth(2, 9));
  });
  {
    std::unique_lock<std::mutex> lock(mu);
    cv.wait(lock, [&] { return looked; });
  }
  tallix::platform::ifidx_set_ports(ethernet_ports(2, 3, 5));
  {
    std::lock_guard<std::mutex> lock(mu);
    installed = true;
  }
  cv.notify_all();
  reader.join();
  EXPECT_EQ(before, (std::vector<uint32_t>{eth(2, 1), eth(2, 2)}));
  EXPECT_EQ(after, (std::vector<uint32_t>{eth(2, 3), eth(2, 4), eth(2, 5)}));
}

}  // namespace
