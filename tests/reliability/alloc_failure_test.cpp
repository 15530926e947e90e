// Every public entry point with each of its allocations failing in turn.
//
// For n = 1, 2, ... the n-th allocation that libtallix.so makes during the
// call fails, until a call needs fewer than n allocations and succeeds. Each
// failed allocation must give the result code and the out-pointer that the
// entry point promises for it; afterwards the library holds no block, the
// transport holds no undropped message, and the next call works.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "alloc_fail.h"
#include "chassis.h"
#include "entry_points.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

class AllocFailureTest : public ::testing::TestWithParam<EntryPoint> {};

TEST(AllocFailureSetup, TheInterposerSeesTheLibrary) { EXPECT_TRUE(alloc::library_found()); }

TEST_P(AllocFailureTest, EachAllocationFailsCleanly) {
  const EntryPoint& e = GetParam();
  ChassisScope chassis(ethernet_ports(1, 1, 12));
  // Unarmed, the call succeeds; that run also says how many allocations
  // the sweep has to visit.
  unsigned needed = 0;
  {
    TestService service;
    e.prepare(service);
    alloc::arm(0);
    Outcome ok = e.call();
    needed = alloc::calls();
    alloc::disarm();
    EXPECT_EQ(ok, e.success) << "unarmed call";
    EXPECT_EQ(alloc::live_blocks(), 0u) << "unarmed call left a block";
  }
  ASSERT_EQ(needed, e.on_failure.size()) << "allocations the call makes, compared with the table";

  for (unsigned n = 1;; ++n) {
    SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
    TestService service;
    e.prepare(service);
    alloc::arm(n);
    Outcome got = e.call();
    const bool fired = alloc::fired();
    alloc::disarm();
    EXPECT_EQ(alloc::live_blocks(), 0u) << "a block of the library was not freed";
    EXPECT_EQ(p::xport_undropped_messages(), 0u);
    if (!fired) {
      EXPECT_EQ(got, e.success) << "the call needs no allocation " << n;
      EXPECT_EQ(n, needed + 1);
      break;
    }
    ASSERT_LE(n, e.on_failure.size());
    EXPECT_EQ(got, e.on_failure[n - 1]);
  }
}

INSTANTIATE_TEST_SUITE_P(EntryPoints, AllocFailureTest, ::testing::ValuesIn(entry_points()),
                         [](const ::testing::TestParamInfo<EntryPoint>& info) { return info.param.name; });

}  // namespace
