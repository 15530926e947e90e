// Setting a port rate: the aligned request, the result word of the reply,
// and the failures of the exchange.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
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

class PortRateTest : public ::testing::Test {
 protected:
  // Slot 1 gets ports 1 to 8. The ranges in the cases stay within them, since the request is built
  // from ports the chassis holds.
  PortRateTest() : chassis_(ethernet_ports(1, 1, 8)) {}
  ChassisScope chassis_;
  TestService service;
};

// ranges are inclusive first and last pairs; ports are the keys the request must carry, in order.
struct RequestCase {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  uint32_t rate;
  std::vector<uint32_t> ports;
};
void PrintTo(const RequestCase& c, std::ostream* os) { *os << c.name; }

class PortRateRequestTest : public PortRateTest, public ::testing::WithParamInterface<RequestCase> {};

TEST_P(PortRateRequestTest, RequestCarriesTheRateUnchangedAndOneKeyPerPort) {
  const RequestCase& c = GetParam();
  // One word for the count and two per range, so two ranges take 5 words. Using 32-bit words also
  // aligns the list, and the zeros fill what the 16-bit count leaves of the first word.
  std::vector<uint32_t> words(1 + 2 * c.ranges.size(), 0);
  auto* ranges = reinterpret_cast<IfIndexRangeList*>(words.data());
  ranges->count = static_cast<uint16_t>(c.ranges.size());
  for (size_t i = 0; i < c.ranges.size(); ++i) ranges->range[i] = {c.ranges[i].first, c.ranges[i].second};

  service.reply(set_rate_reply(0));
  EXPECT_EQ(tallix_set_port_rate(3, ranges, c.rate), 0u);
  ASSERT_EQ(service.request_count(), 1u);
  EXPECT_EQ(service.last().opcode, 0x7809u);
  const Bytes want = set_rate_request(c.rate, c.ports);
  // 20 header bytes and 32 per key: 52 for one port, 84 for two.
  EXPECT_EQ(service.last().payload.size(), 20 + 32 * c.ports.size());
  EXPECT_EQ(hex(service.last().payload), hex(want));
  EXPECT_EQ(recv_waits(), std::vector<uint32_t>{50});
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// RateZero names port 8 before port 1, so the keys must follow the list's order and not be sorted.
// Rates 0 and all ones must go out as given, neither refused nor clamped.
INSTANTIATE_TEST_SUITE_P(
    Requests, PortRateRequestTest,
    ::testing::Values(
        RequestCase{"OneAt500", {{eth(1, 5), eth(1, 5)}}, 500, {eth(1, 5)}},
        RequestCase{"TwoAt100", {{eth(1, 2), eth(1, 3)}}, 100, {eth(1, 2), eth(1, 3)}},
        RequestCase{"RateZero", {{eth(1, 8), eth(1, 8)}, {eth(1, 1), eth(1, 1)}}, 0, {eth(1, 8), eth(1, 1)}},
        RequestCase{"RateAllOnes", {{eth(1, 4), eth(1, 4)}}, 0xFFFFFFFFu, {eth(1, 4)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortRateTest, OneInterfaceAtRate500IsTheseFiftyTwoBytes) {
  service.reply(set_rate_reply(0));
  EXPECT_EQ(tallix_set_port_rate(3, Ranges::one(0x1A010005u).get(), 500), 0u);
  // Literal bytes catch an error that the library and set_rate_request might share. The rate is at
  // byte 12 (0x1F4 = 500), the key starts at byte 20 with its type 2 and the if_index, and the
  // key's other 24 bytes are zero.
  EXPECT_EQ(hex(service.last().payload),
            "00 00 00 03 00 00 00 00 00 00 00 03 00 00 01 F4 00 00 00 01 00 00 00 02 1A 01 00 05 "
            "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

struct ResultCase {
  const char* name;
  std::function<void(TestService&)> arrange;
  uint32_t result;
};
void PrintTo(const ResultCase& c, std::ostream* os) { *os << c.name; }

class PortRateResultTest : public PortRateTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(PortRateResultTest, ResultOfTheSetRate) {
  const ResultCase& c = GetParam();
  c.arrange(service);
  EXPECT_EQ(tallix_set_port_rate(3, Ranges::one(eth(1, 1)).get(), 10), c.result);
  // Holds for the failures too: a reply that is too short must still be dropped.
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

// A failed send gives all ones, but a failed receive gives TALLIX_E_FAILED. The result word ends
// at byte 16, so 15 bytes is the longest reply that is too short.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, PortRateResultTest,
    ::testing::Values(
        // Bytes 0-11 of the reply are not looked at (the builder fills them).
        ResultCase{"ResultZeroIsSuccess", [](TestService& s) { s.reply(set_rate_reply(0)); }, 0},
        ResultCase{"ServiceResultPassesThrough", [](TestService& s) { s.reply(set_rate_reply(9)); }, 9},
        ResultCase{"SendFails", [](TestService&) { p::xport_fail_sends(1, EAGAIN); }, 0xFFFFFFFFu},
        ResultCase{"ReceiveFails", [](TestService&) { p::xport_fail_recvs({EIO}); }, TALLIX_E_FAILED},
        ResultCase{"ReplyTooShort", [](TestService& s) { s.reply(Bytes(15, 0)); }, TALLIX_E_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortRateTest, StepsRunByTheCaller) {
  service.reply(set_rate_reply(0x418D0077u));
  XportMessage sent;
  ASSERT_EQ(tallix_set_port_rate_req(3, Ranges::one(eth(1, 1)).get(), 42, &sent), 0u);
  void* copy = nullptr;
  // The response step hands out a copy that the caller owns and frees with tallix_lib_free.
  ASSERT_EQ(tallix_set_port_rate_rsp(3, &copy, &sent), 0u);
  uint32_t result = 0;
  // Parse returns 0 although the service's result is not 0: the two are reported separately.
  EXPECT_EQ(tallix_set_port_rate_parse(static_cast<const uint32_t*>(copy), &result), 0u);
  EXPECT_EQ(result, 0x418D0077u);
  tallix_lib_free(copy);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(PortRateTest, ParseReadsWordThreeBigEndian) {
  uint32_t words[4];
  // All ones around the result word expose a read of the wrong word, and its four different bytes
  // expose a wrong byte order.
  const uint8_t bytes[16] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                             0xFF, 0xFF, 0xFF, 0xFF, 0x12, 0x34, 0x56, 0x78};
  std::memcpy(words, bytes, sizeof words);
  uint32_t result = 0;
  EXPECT_EQ(tallix_set_port_rate_parse(words, &result), 0u);
  EXPECT_EQ(result, 0x12345678u);
}

}  // namespace
