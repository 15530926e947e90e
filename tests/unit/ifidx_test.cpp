// The stand-in interface-index service: ranges over the chassis table, and
// the hooks that make it fail or change its answers between two passes.
#include <gtest/gtest.h>

#include <vector>

#include "chassis.h"
#include "tallix/platform.h"
#include "tallix_platform/ifidx.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr uint32_t kCode = 0x40A0BEEFu;

class IfidxTest : public ::testing::Test {
 protected:
  IfidxTest() {
    auto ports = ethernet_ports(2, 1, 3);
    auto more = ethernet_ports(1, 5, 6);
    ports.insert(ports.begin(), more.begin(), more.end());  // given out of order on purpose
    ports.push_back(p::PortInfo{port_channel(7), p::kIfTypePortChannel, "port-channel7", 0});
    chassis_.emplace(std::move(ports));
  }
  std::optional<ChassisScope> chassis_;
};

TEST_F(IfidxTest, RangesYieldTheirPortsInIfIndexOrder) {
  EXPECT_EQ(expand(eth(1, 1), eth(2, 2)),
            (std::vector<uint32_t>{eth(1, 5), eth(1, 6), eth(2, 1), eth(2, 2)}));
  EXPECT_EQ(expand(eth(1, 6), eth(1, 6)), (std::vector<uint32_t>{eth(1, 6)}));
  EXPECT_TRUE(expand(eth(1, 7), eth(1, 9)).empty());  // a gap
  EXPECT_TRUE(expand(eth(2, 2), eth(1, 5)).empty());  // first after last
  EXPECT_EQ(expand(0, 0xFFFFFFFFu).size(), 6u);

  uint32_t v = 0;
  EXPECT_EQ(ifidx_range_port_at(eth(1, 5), eth(1, 6), &v, 2), p::kIfidxErrNotFound);

  uint8_t type = 0;
  EXPECT_EQ(ifidx_type_get(port_channel(7), &type), 0u);
  EXPECT_EQ(type, p::kIfTypePortChannel);
  EXPECT_EQ(ifidx_type_get(eth(2, 3), &type), 0u);
  EXPECT_EQ(type, p::kIfTypeEthernet);
  EXPECT_EQ(ifidx_type_get(eth(9, 9), &type), p::kIfidxErrNotFound);
}

// Each call fails with the given code once the given number of its calls
// went through, writes nothing when it fails, and keeps failing.
struct FailCase {
  const char* name;
  p::IfidxCall call;
  unsigned after;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class IfidxFailTest : public IfidxTest, public ::testing::WithParamInterface<FailCase> {};

uint32_t call_once(p::IfidxCall call, uint32_t* out) {
  switch (call) {
    case p::IfidxCall::kPortCount: return ifidx_range_port_count(eth(1, 5), eth(1, 6), out);
    case p::IfidxCall::kPortAt: return ifidx_range_port_at(eth(1, 5), eth(1, 6), out, 1);
    case p::IfidxCall::kTypeGet: {
      uint8_t t = static_cast<uint8_t>(*out);
      uint32_t rc = ifidx_type_get(eth(1, 5), &t);
      *out = t;
      return rc;
    }
  }
  return 0;
}

TEST_P(IfidxFailTest, CallFailsAfterItsAllowance) {
  const FailCase& c = GetParam();
  p::ifidx_fail_call(c.call, kCode, c.after);
  for (unsigned i = 0; i < c.after; ++i) {
    uint32_t out = 0x77;
    EXPECT_EQ(call_once(c.call, &out), 0u) << "call " << i;
  }
  for (int i = 0; i < 2; ++i) {
    uint32_t out = 0x77;
    EXPECT_EQ(call_once(c.call, &out), kCode);
    EXPECT_EQ(out, 0x77u);
  }
  // The other calls are untouched.
  if (c.call == p::IfidxCall::kTypeGet) {
    EXPECT_EQ(expand(eth(1, 5), eth(1, 6)).size(), 2u);
  }
  EXPECT_EQ(p::ifidx_call_count(c.call), c.after + 2);

  p::ifidx_clear_faults();
  uint32_t out = 0;
  EXPECT_EQ(call_once(c.call, &out), 0u);
  EXPECT_EQ(p::ifidx_call_count(c.call), 1u);
}

INSTANTIATE_TEST_SUITE_P(Calls, IfidxFailTest,
                         ::testing::Values(FailCase{"PortCountAtOnce", p::IfidxCall::kPortCount, 0},
                                           FailCase{"PortCountAfterTwo", p::IfidxCall::kPortCount, 2},
                                           FailCase{"PortAtAfterThree", p::IfidxCall::kPortAt, 3},
                                           FailCase{"TypeGetAtOnce", p::IfidxCall::kTypeGet, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(IfidxTest, SwapChangesTheAnswersAfterTheGivenNumberOfRangeCalls) {
  // A first pass over [1/5, 1/6] is three range calls; the second sees slot 1
  // with three ports.
  p::ifidx_swap_ports_after(3, ethernet_ports(1, 4, 6));
  uint8_t type = 0;
  EXPECT_EQ(ifidx_type_get(eth(1, 5), &type), 0u);  // does not count towards the swap
  EXPECT_EQ(expand(eth(1, 1), eth(1, 9)), (std::vector<uint32_t>{eth(1, 5), eth(1, 6)}));
  EXPECT_EQ(expand(eth(1, 1), eth(1, 9)), (std::vector<uint32_t>{eth(1, 4), eth(1, 5), eth(1, 6)}));
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 2u);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), 5u);
  // The swap happens once; the new table stays.
  EXPECT_EQ(expand(eth(1, 1), eth(1, 9)).size(), 3u);
}

}  // namespace
