// How the three interface builders (get, clear, set rate) answer when the
// range list is empty, holds no port, or the interface-index service fails
// or changes its answers between the counting pass and the filling pass.
// The builders map the same fault to different codes; in every case nothing
// reaches the transport and nothing is written past the request (ASan).
#include <gtest/gtest.h>

#include <functional>

#include "chassis.h"
#include "intf_requests.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr uint32_t kIfidxCode = 0x40A0BEEFu;

enum class Builder { kGet, kClear, kSetRate };
void PrintTo(Builder b, std::ostream* os) {
  *os << (b == Builder::kGet ? "Get" : b == Builder::kClear ? "Clear" : "SetRate");
}

// The list every case uses (two ranges holding two ports each, with room to
// grow), unless it says
// otherwise.
Ranges two_ranges() { return Ranges({{eth(1, 1), eth(1, 9)}, {eth(2, 1), eth(2, 9)}}); }

// Range calls of the first pass over two_ranges(): the get builder looks up
// every port, the others only count.
unsigned first_pass_calls(Builder b) { return b == Builder::kGet ? 6 : 2; }
unsigned first_pass_port_ats(Builder b) { return b == Builder::kGet ? 4 : 0; }

struct FaultCase {
  const char* name;
  // Arms the fault for the given builder; may replace the range list.
  std::function<void(Builder, Ranges*)> arrange;
  uint32_t get, clear, set_rate;
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

uint32_t run(Builder b, const Ranges& ranges) {
  switch (b) {
    case Builder::kGet: {
      CounterList* list = nullptr;
      uint32_t rc = tallix_get_intf_counters(3, ranges.get(), &list, 0);
      EXPECT_EQ(list, nullptr);
      return rc;
    }
    case Builder::kClear: return tallix_clear_intf_counters_v2(3, ranges.get(), 1);
    case Builder::kSetRate: return tallix_set_port_rate(3, ranges.get(), 500);
  }
  return 0;
}

class RangeFaultTest : public ::testing::TestWithParam<std::tuple<FaultCase, Builder>> {
 protected:
  RangeFaultTest()
      : chassis_([] {
          auto ports = ethernet_ports(1, 1, 2);
          auto slot2 = ethernet_ports(2, 1, 2);
          ports.insert(ports.end(), slot2.begin(), slot2.end());
          return ports;
        }()) {}
  ChassisScope chassis_;
  TestService service;
};

TEST_P(RangeFaultTest, BuilderMapsTheFaultAndSendsNothing) {
  const auto& [c, builder] = GetParam();
  Ranges ranges = two_ranges();
  c.arrange(builder, &ranges);
  const uint32_t want = builder == Builder::kGet ? c.get : builder == Builder::kClear ? c.clear : c.set_rate;
  EXPECT_EQ(run(builder, ranges), want);
  EXPECT_TRUE(p::xport_sent_log().empty());
  EXPECT_EQ(service.request_count(), 0u);
  EXPECT_TRUE(p::xport_recv_log().empty());
}

const FaultCase kFaults[] = {
    {"EmptyList", [](Builder, Ranges* r) { *r = Ranges({}); }, TALLIX_E_INVALID, TALLIX_E_FAILED,
     TALLIX_E_FAILED},
    {"NoPortInTheRanges",
     [](Builder, Ranges* r) {
       *r = Ranges({{eth(3, 1), eth(3, 9)}, {eth(1, 3), eth(1, 3)}});
     },
     TALLIX_E_INVALID, TALLIX_E_FAILED, TALLIX_E_FAILED},
    // First pass.
    {"PortCountFailsFirst",
     [](Builder, Ranges*) { p::ifidx_fail_call(p::IfidxCall::kPortCount, kIfidxCode); }, kIfidxCode,
     kIfidxCode, TALLIX_E_FAILED},
    {"PortCountFailsOnSecondRange",
     [](Builder, Ranges*) { p::ifidx_fail_call(p::IfidxCall::kPortCount, kIfidxCode, 1); }, kIfidxCode,
     kIfidxCode, TALLIX_E_FAILED},
    // The get builder looks ports up while counting; the others only in
    // the filling pass, where every failure is their general one.
    {"PortAtFailsFirst", [](Builder, Ranges*) { p::ifidx_fail_call(p::IfidxCall::kPortAt, kIfidxCode); },
     kIfidxCode, TALLIX_E_FAILED, TALLIX_E_FAILED},
    // Second pass.
    {"PortCountFailsInSecondPass",
     [](Builder, Ranges*) { p::ifidx_fail_call(p::IfidxCall::kPortCount, kIfidxCode, 2); }, kIfidxCode,
     TALLIX_E_FAILED, TALLIX_E_FAILED},
    {"LastPortAtFailsInSecondPass",
     [](Builder b, Ranges*) {
       p::ifidx_fail_call(p::IfidxCall::kPortAt, kIfidxCode, first_pass_port_ats(b) + 3);
     },
     kIfidxCode, TALLIX_E_FAILED, TALLIX_E_FAILED},
    // The ranges hold other ports in the second pass than the first counted.
    {"SecondRangeGrows",
     [](Builder b, Ranges*) {
       auto ports = ethernet_ports(1, 1, 2);
       auto slot2 = ethernet_ports(2, 1, 3);
       ports.insert(ports.end(), slot2.begin(), slot2.end());
       p::ifidx_swap_ports_after(first_pass_calls(b), ports);
     },
     TALLIX_E_INVALID, TALLIX_E_FAILED, TALLIX_E_FAILED},
    {"FirstRangeGrows",
     [](Builder b, Ranges*) {
       auto ports = ethernet_ports(1, 1, 3);
       auto slot2 = ethernet_ports(2, 1, 2);
       ports.insert(ports.end(), slot2.begin(), slot2.end());
       p::ifidx_swap_ports_after(first_pass_calls(b), ports);
     },
     TALLIX_E_INVALID, TALLIX_E_FAILED, TALLIX_E_FAILED},
    {"PortsVanish",
     [](Builder b, Ranges*) { p::ifidx_swap_ports_after(first_pass_calls(b), ethernet_ports(1, 1, 2)); },
     TALLIX_E_INVALID, TALLIX_E_FAILED, TALLIX_E_FAILED},
};

std::string case_name(const ::testing::TestParamInfo<std::tuple<FaultCase, Builder>>& info) {
  static const char* const kBuilders[] = {"Get", "Clear", "SetRate"};
  return std::string(std::get<0>(info.param).name) + "_" +
         kBuilders[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Faults, RangeFaultTest,
                         ::testing::Combine(::testing::ValuesIn(kFaults),
                                            ::testing::Values(Builder::kGet, Builder::kClear,
                                                              Builder::kSetRate)),
                         case_name);

TEST_F(RangeFaultTest, EmptyListAsksTheInterfaceIndexServiceNothing) {
  Ranges empty({});
  for (Builder b : {Builder::kGet, Builder::kClear, Builder::kSetRate}) run(b, empty);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 0u);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), 0u);
}

TEST_F(RangeFaultTest, OnlyTheGetBuilderLooksUpPortsWhileCounting) {
  // With port lookups failing from the start, the clear and set-rate builders
  // get as far as their second pass (a count per range, then one lookup);
  // the get builder stops at its first lookup.
  p::ifidx_fail_call(p::IfidxCall::kPortAt, kIfidxCode);
  Ranges ranges = two_ranges();
  run(Builder::kGet, ranges);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 1u);
  run(Builder::kClear, ranges);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortCount), 1u + 3u);
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kPortAt), 2u);
}

TEST_F(RangeFaultTest, SameNumberOfOtherPortsIsSentAsTheSecondPassFoundThem) {
  // Only the number of ports sizes the request: ports that moved between the
  // ranges still fill it exactly, so it goes out as the second pass saw it.
  auto ports = ethernet_ports(1, 1, 3);
  auto slot2 = ethernet_ports(2, 2, 2);
  ports.insert(ports.end(), slot2.begin(), slot2.end());
  p::ifidx_swap_ports_after(first_pass_calls(Builder::kClear), ports);
  service.reply(clear_reply(0));
  EXPECT_EQ(run(Builder::kClear, two_ranges()), 0u);
  EXPECT_EQ(hex(service.last().payload),
            hex(intf_counter_request(3, 1, {eth(1, 1), eth(1, 2), eth(1, 3), eth(2, 2)})));
}

}  // namespace
