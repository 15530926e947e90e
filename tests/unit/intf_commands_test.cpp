// The clear-counters and set-port-rate commands: what they print, what they
// send and what they return, for each combination of arguments and answers.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "capture.h"
#include "chassis.h"
#include "intf_requests.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

// Runs the two command handlers against a scripted service and compares what they print, return
// and send with a table of cases. A case's callbacks queue the service's answers and fill in the
// command's arguments, then check() calls the handler and compares the results. The fixture sets
// up a chassis with slot 1 ports 1 to 8, so eth(1, 5) resolves and eth(9, 1) does not. The answers
// must be in place before the handler runs, because it sends and waits within that one call.
constexpr uint32_t kAllInterfaces = 0x0165003E;
// The two commands read their interface from different argument ids. An interface stored under the
// clear id is therefore no interface to the rate command, which the last rate case relies on.
constexpr uint32_t kClearInterface = 0x0C65003D;
constexpr uint32_t kRateInterface = 0x0C65003F;
constexpr uint32_t kRate = 0x14650040;

// Byte 16 ends the entry's first word, the key type: the entries start at byte 13 and the if_index
// follows at byte 17. The builder is given if_index 0, so clearing this one byte leaves the whole
// entry zero.
Bytes clear_all_request() {
  Bytes b = intf_counter_request(3, 0, {0});
  b[16] = 0;  // the clear-all entry is all zero, key type included
  return b;
}

struct CommandCase {
  // Becomes the last part of the test's name, so it must be unique within its table and use only
  // characters that googletest accepts there.
  const char* name;
  std::function<void(p::CliCommand&)> args;
  std::function<void(TestService&)> answers;
  std::string output;
  // Unsigned, so that codes can be written as the hex constants they are; check() casts the
  // handler's int to match.
  uint32_t result;
  // In sending order. An empty list is a check too: the handler must then send nothing.
  std::vector<std::pair<uint32_t, Bytes>> requests;  // opcode and payload of each
};
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

class IntfCommandTest : public ::testing::TestWithParam<CommandCase> {
 protected:
  IntfCommandTest() : chassis_(ethernet_ports(1, 1, 8)) {}
  ChassisScope chassis_;
  TestService service;
};

// A free function shared by both suites, so the fixture's service is passed in. It returns void
// because ASSERT_EQ needs that, and a failed ASSERT_EQ leaves this function at once.
void check(const CommandCase& c, TestService& service, int (*handler)(CliContext*)) {
  c.answers(service);
  p::CliCommand cmd(3);
  c.args(cmd);
  StdoutCapture capture;
  const int rc = handler(cmd.ctx());
  EXPECT_EQ(capture.take(), c.output);
  EXPECT_EQ(static_cast<uint32_t>(rc), c.result);
  auto reqs = service.requests();
  // Stops here on a different number of requests, since the loop below indexes both lists with the
  // same i.
  ASSERT_EQ(reqs.size(), c.requests.size());
  for (size_t i = 0; i < reqs.size(); ++i) {
    EXPECT_EQ(reqs[i].opcode, c.requests[i].first);
    EXPECT_EQ(hex(reqs[i].payload), hex(c.requests[i].second));
  }
  // The commands speak only through standard output.
  EXPECT_EQ(cmd.pending_text(), "");
  EXPECT_EQ(cmd.flush_count(), 0u);
  // Each message the handler received must have been dropped again by the time it returns, on
  // failing paths as well.
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// Two empty classes keep the tables apart. An instantiation runs every TEST_P of its suite, so
// with one shared class the clear cases would also go through the set-rate handler.
class ClearCommandTest : public IntfCommandTest {};
class RateCommandTest : public IntfCommandTest {};

TEST_P(ClearCommandTest, Clear) { check(GetParam(), service, clear_intf_counters); }
TEST_P(RateCommandTest, SetRate) { check(GetParam(), service, set_tallix_port_rate); }

// At namespace scope, so the captureless lambdas in the tables can use it. Its value prints as
// 0x1a010005: slot 1 and port 5 show in the lower digits.
const uint32_t kIntf = eth(1, 5);
// For the cases that must fail before anything is sent, so that no answer is needed.
auto no_answer = [](TestService&) {};

INSTANTIATE_TEST_SUITE_P(
    Cases, ClearCommandTest,
    ::testing::Values(CommandCase{"AllInterfacesPrintsNothing",
                                  [](p::CliCommand& c) { c.keyword(kAllInterfaces); },
                                  [](TestService& s) { s.reply(clear_reply(0)); },
                                  "",
                                  0,
                                  {{0x7808, clear_all_request()}}},
                      CommandCase{
                          "AllInterfacesWinsOverAnInterface",
                          [](p::CliCommand& c) { c.arg_u32(kClearInterface, kIntf).keyword(kAllInterfaces); },
                          [](TestService& s) { s.reply(clear_reply(0)); },
                          "",
                          0,
                          {{0x7808, clear_all_request()}}},
                      CommandCase{"AllInterfacesRejected",
                                  [](p::CliCommand& c) { c.keyword(kAllInterfaces); },
                                  [](TestService& s) { s.reply(clear_reply(0x418D00A5u)); },
                                  "Clearing counters on all interfaces returned error 0x418d00a5\n",
                                  0,
                                  {{0x7808, clear_all_request()}}},
                      CommandCase{"OneInterface",
                                  [](p::CliCommand& c) { c.arg_u32(kClearInterface, kIntf); },
                                  [](TestService& s) { s.reply(clear_reply(0)); },
                                  "Clearing counters for interface 0x1a010005\n",
                                  0,
                                  {{0x7807, intf_counter_request(3, 0, {kIntf})}}},
                      CommandCase{"OneInterfaceRejected",
                                  [](p::CliCommand& c) { c.arg_u32(kClearInterface, kIntf); },
                                  [](TestService& s) { s.reply(clear_reply(7)); },
                                  "Clearing counters for interface 0x1a010005\n"
                                  "Clearing counters on interface 0x1a010005 returned error 0x7\n",
                                  0,
                                  {{0x7807, intf_counter_request(3, 0, {kIntf})}}},
                      // An interface the chassis does not have: the clear fails before sending.
                      CommandCase{"UnknownInterface",
                                  [](p::CliCommand& c) { c.arg_u32(kClearInterface, eth(9, 1)); },
                                  no_answer,
                                  "Clearing counters for interface 0x1a090001\n"
                                  "Clearing counters on interface 0x1a090001 returned error 0x418d0001\n",
                                  0,
                                  {}},
                      CommandCase{"NoReply",
                                  [](p::CliCommand& c) { c.arg_u32(kClearInterface, kIntf); },
                                  [](TestService& s) { s.reply(std::nullopt); },
                                  "Clearing counters for interface 0x1a010005\n"
                                  "Clearing counters on interface 0x1a010005 returned error 0x418d0001\n",
                                  0,
                                  {{0x7807, intf_counter_request(3, 0, {kIntf})}}},
                      CommandCase{"NeitherArgument",
                                  [](p::CliCommand& c) { c.arg_u32(kRate, 5); },
                                  no_answer,
                                  "Clear counters failure\n",
                                  TALLIX_E_FAILED,
                                  {}}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Cases, RateCommandTest,
    ::testing::Values(
        CommandCase{"Accepted",
                    [](p::CliCommand& c) { c.arg_u32(kRate, 500).arg_u32(kRateInterface, kIntf); },
                    [](TestService& s) { s.reply(set_rate_reply(0)); },
                    "Received rate set request on interface 0x1a010005, rate 500\n"
                    "Received ret 0 from tallix_set_port_rate\n",
                    0,
                    {{0x7809, set_rate_request(500, {kIntf})}}},
        CommandCase{"Rejected",
                    [](p::CliCommand& c) { c.arg_u32(kRateInterface, kIntf).arg_u32(kRate, 500); },
                    [](TestService& s) { s.reply(set_rate_reply(0x418D0010u)); },
                    "Received rate set request on interface 0x1a010005, rate 500\n"
                    "Received ret 1099759632 from tallix_set_port_rate\n"
                    "Setting port rate to 500 on interface 0x1a010005 returned 0x418d0010\n",
                    0,
                    {{0x7809, set_rate_request(500, {kIntf})}}},
        // No range check: the rate goes out as given, and prints through %i.
        CommandCase{"RateAllOnesUnchanged",
                    [](p::CliCommand& c) { c.arg_u32(kRateInterface, kIntf).arg_u32(kRate, 0xFFFFFFFFu); },
                    [](TestService& s) { s.reply(set_rate_reply(0)); },
                    "Received rate set request on interface 0x1a010005, rate -1\n"
                    "Received ret 0 from tallix_set_port_rate\n",
                    0,
                    {{0x7809, set_rate_request(0xFFFFFFFFu, {kIntf})}}},
        CommandCase{"UnknownInterface",
                    [](p::CliCommand& c) { c.arg_u32(kRateInterface, eth(9, 1)).arg_u32(kRate, 0); },
                    no_answer,
                    "Received rate set request on interface 0x1a090001, rate 0\n"
                    "Received ret 1099759617 from tallix_set_port_rate\n"
                    "Setting port rate to 0 on interface 0x1a090001 returned 0x418d0001\n",
                    0,
                    {}},
        CommandCase{"InterfaceWithoutRate",
                    [](p::CliCommand& c) { c.arg_u32(kRateInterface, kIntf); },
                    no_answer,
                    "set port rate failure\n",
                    TALLIX_E_FAILED,
                    {}},
        CommandCase{"RateWithoutInterface",
                    [](p::CliCommand& c) { c.arg_u32(kRate, 500); },
                    no_answer,
                    "set port rate failure\n",
                    TALLIX_E_FAILED,
                    {}},
        CommandCase{"ClearInterfaceIsNotTheRateInterface",
                    [](p::CliCommand& c) { c.arg_u32(kClearInterface, kIntf).arg_u32(kRate, 500); },
                    no_answer,
                    "set port rate failure\n",
                    TALLIX_E_FAILED,
                    {}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
