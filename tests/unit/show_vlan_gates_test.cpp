// What the show-VLAN-counters command checks before it does anything: the
// standby supervisor, a K4 KEM (through tallix_lib_is_kem_k4_support) and
// the request handle.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "capture.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/partition.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

// The fixture holds a command that would run: its list is VLAN 10 alone, and the service answers
// any request with a record for VLAN 10. Whatever a case arranges is then the only reason for a
// refusal. Capabilities, the fetch failure and the fetch counter live outside the fixture, so they
// are reset both before and after each test.
class ShowVlanGatesTest : public ::testing::Test {
 protected:
  ShowVlanGatesTest() : cmd(7) {
    p::partition_reset();
    cmd.set_sink([](std::string_view) {});
    cmd.vlan_ranges(0x13030004u, {{10, 10}});
    service.set_responder([](const Request&) -> std::optional<Bytes> {
      return CounterReply().add(Record().key(TALLIX_KEY_VLAN, 10)).bytes();
    });
  }
  ~ShowVlanGatesTest() override { p::partition_reset(); }

  TestService service;
  p::CliCommand cmd;
};

struct GateCase {
  const char* name;
  std::function<void(p::CliCommand&)> arrange;
  std::string stdout_text;  // empty: the command ran
  // The count pins the order of the checks: 0 on standby, because the role is looked at first, and
  // 1 for a missing request handle, because the capabilities are fetched before the handle.
  unsigned caps_fetches;
};
// gtest finds this by argument lookup and prints the case name instead of the bytes of the struct.
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

class ShowVlanGateTest : public ShowVlanGatesTest, public ::testing::WithParamInterface<GateCase> {};

TEST_P(ShowVlanGateTest, ARefusedCommandDoesNothingElse) {
  const GateCase& c = GetParam();
  c.arrange(cmd);
  StdoutCapture capture;
  const int rc = show_vlan_counters(cmd.ctx());
  const std::string out = capture.take();
  // A refusal also returns 0, so the text on stdout is what tells it from a run.
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, c.stdout_text);
  EXPECT_EQ(p::partition_caps_get_calls(), c.caps_fetches);
  const bool ran = c.stdout_text.empty();
  // One request, because the list names one VLAN; a refusal must stop before anything is sent.
  EXPECT_EQ(service.request_count(), ran ? 1u : 0u);
  EXPECT_EQ(cmd.flush_count(), ran ? 1u : 0u);
  if (!ran) {
    // Text left in the buffer without a flush would escape the flush count above.
    EXPECT_EQ(cmd.pending_text(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gates, ShowVlanGateTest,
    ::testing::Values(GateCase{"Standby",
                               [](p::CliCommand& c) {
                                 c.set_redundancy_role(2);
                                 p::partition_set_caps({p::kCapK4Kem});
                               },
                               "This command is not enabled on Standby SUP.\n", 0},
                      GateCase{"K4Kem", [](p::CliCommand&) { p::partition_set_caps({p::kCapK4Kem}); },
                               "vlan counters are not supported in K4 KEM\n", 1},
                      GateCase{"K4AmongOtherCapabilities",
                               [](p::CliCommand&) {
                                 p::partition_set_caps({1, 2, p::kCapK4Kem, 9});
                               },
                               "vlan counters are not supported in K4 KEM\n", 1},
                      GateCase{"NoRequestHandle", [](p::CliCommand& c) { c.drop_request(); },
                               "Couldn't get the handle.\n", 1},
                      GateCase{"ActiveSupervisor", [](p::CliCommand& c) { c.set_redundancy_role(1); }, "", 1},
                      GateCase{"OtherCapabilities",
                               [](p::CliCommand&) {
                                 p::partition_set_caps({1, 2, 4});
                               },
                               "", 1},
                      // Capabilities that cannot be read count as not K4.
                      GateCase{"CapabilityFetchFails",
                               [](p::CliCommand&) {
                                 p::partition_set_caps({p::kCapK4Kem});
                                 p::partition_fail_caps_get(true);
                               },
                               "", 1}),
    [](const ::testing::TestParamInfo<GateCase>& info) { return info.param.name; });

struct K4Case {
  std::vector<uint32_t> caps;
  bool fail;
  int k4;
};
// "Caps_7_3", "NoCaps_GetFails": the capabilities and whether reading them fails.
std::string name_of(const K4Case& c) {
  std::string name = c.caps.empty() ? "NoCaps" : "Caps";
  for (uint32_t cap : c.caps) name += "_" + std::to_string(cap);
  return c.fail ? name + "_GetFails" : name;
}
void PrintTo(const K4Case& c, std::ostream* os) { *os << name_of(c); }

class KemK4Test : public ::testing::TestWithParam<K4Case> {
 protected:
  ~KemK4Test() override { p::partition_reset(); }
};

// The capability blob is released on every path (the sanitizer build shows a
// blob left behind).
TEST_P(KemK4Test, K4MeansCapabilityThreeIsPresent) {
  // The reset also clears the call counter, which the last expectation needs to start from zero.
  p::partition_reset();
  p::partition_set_caps(GetParam().caps);
  p::partition_fail_caps_get(GetParam().fail);
  EXPECT_EQ(tallix_lib_is_kem_k4_support(), GetParam().k4);
  EXPECT_EQ(p::partition_caps_get_calls(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Caps, KemK4Test,
                         ::testing::Values(K4Case{{}, false, 0}, K4Case{{3}, false, 1},
                                           K4Case{{1, 2, 4}, false, 0}, K4Case{{7, 3}, false, 1},
                                           K4Case{{3}, true, 0}, K4Case{{}, true, 0}),
                         [](const auto& info) { return name_of(info.param); });

}  // namespace
