// The show-interface-counters command: what it prints for both answers,
// byte for byte, the last-cleared texts, and its failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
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

// The field values of one interface record, and the record made of them.
struct Values {
  uint32_t key_id;
  uint64_t counter[32];
  uint64_t average[8][3];  // L3 bytes/packets in/out, then MPLS, per sampling slot
  uint32_t sample_rate[3];
  int32_t sec;
  uint32_t nsec;
  uint64_t valid_bits;
  std::string time_text;  // what the last-cleared line shows for sec/nsec

  static Values distinct(uint32_t key_id, uint64_t seed) {
    Values v{};
    v.key_id = key_id;
    for (size_t n = 0; n < 32; ++n) v.counter[n] = seed * 100000 + 1000 + n;
    for (size_t a = 0; a < 8; ++a)
      for (size_t k = 0; k < 3; ++k) v.average[a][k] = seed * 100000 + 5000 + 10 * a + k;
    for (size_t k = 0; k < 3; ++k) v.sample_rate[k] = static_cast<uint32_t>(seed * 100 + 70 + k);
    v.sec = static_cast<int32_t>(3661 + seed);  // 01:01:01 and seed seconds
    v.nsec = 5;
    v.valid_bits = 0xF0F0 + seed;
    char text[16];
    std::snprintf(text, sizeof text, "01:01:%02u", static_cast<unsigned>(1 + seed));
    v.time_text = text;
    return v;
  }

  Record record() const {
    // Averages arrays start at record bytes 344, 24 bytes apart.
    Record r;
    r.key(2, key_id).last_cleared(sec, nsec).valid_bits(valid_bits);
    for (size_t n = 0; n < 32; ++n) r.counter(n, counter[n]);
    for (size_t a = 0; a < 8; ++a)
      for (size_t k = 0; k < 3; ++k) r.average(344 + 24 * a, k, average[a][k]);
    for (size_t k = 0; k < 3; ++k) r.sample_rate(k, sample_rate[k]);
    return r;
  }
};

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

struct Line {
  const char* format;
  size_t slot;
};

// The L3 lines as the operator reads them, with the counter slot each shows.
const Line kL3[] = {
    {"L3 Routed bytes in              :%llu \n", 0},
    {"L3 Routed packets in            :%llu \n", 1},
    {"L3 unicast bytes in             :%llu \n", 10},
    {"L3 unicast packets in           :%llu \n", 11},
    {"L3 multicast bytes in           :%llu \n", 12},
    {"L3 multicast packets in         :%llu \n", 13},
    {"L3 IPv4 unicast bytes in        :%llu \n", 2},
    {"L3 IPv4 unicast packets in      :%llu \n", 3},
    {"L3 IPv4 multicast bytes in      :%llu \n", 4},
    {"L3 IPv4 multicast packets in    :%llu \n", 5},
    {"L3 IPv6 unicast bytes in        :%llu \n", 6},
    {"L3 IPv6 unicast packets in      :%llu \n", 7},
    {"L3 IPv6 multicast bytes in      :%llu \n", 8},
    {"L3 IPv6 multicast packets in    :%llu \n", 9},
    {"L3 Routed bytes out             :%llu \n", 14},
    {"L3 Routed packets out           :%llu \n", 15},
    {"L3 unicast bytes out            :%llu \n", 24},
    {"L3 unicast packets out          :%llu \n", 25},
    {"L3 multicast bytes out          :%llu \n", 26},
    {"L3 multicast packets out        :%llu \n", 27},
    {"L3 IPv4 unicast bytes out       :%llu \n", 16},
    {"L3 IPv4 unicast packets out     :%llu \n", 17},
    {"L3 IPv4 multicast bytes out     :%llu \n", 18},
    {"L3 IPv4 multicast packets out   :%llu \n", 19},
    {"L3 IPv6 unicast bytes out       :%llu \n", 20},
    {"L3 IPv6 unicast packets out     :%llu \n", 21},
    {"L3 IPv6 multicast bytes out     :%llu \n", 22},
    {"L3 IPv6 multicast packets out   :%llu \n", 23},
};

const Line kMpls[] = {
    {"MPLS unicast packets in                :%llu \n", 29},
    {"MPLS unicast bytes   in                :%llu \n", 28},
    {"MPLS unicast packets out                :%llu \n", 31},
    {"MPLS unicast bytes   out                :%llu \n", 30},
};

const char* const kL3Averages[] = {
    "L3 average bytes in             :%llu \n", "L3 average packets in           :%llu \n",
    "L3 average bytes out            :%llu \n", "L3 average packets out          :%llu \n"};
const char* const kMplsAverages[] = {
    "MPLS average bytes in             :%llu \n", "MPLS average packets in           :%llu \n",
    "MPLS average bytes out            :%llu \n", "MPLS average packets out          :%llu \n"};

std::string counters(const Values& v, const Line* lines, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += format(lines[i].format, static_cast<unsigned long long>(v.counter[lines[i].slot]));
  return s;
}

std::string averages(const Values& v, const char* const* formats, size_t first_array, size_t k) {
  std::string s;
  for (size_t a = 0; a < 4; ++a)
    s += format(formats[a], static_cast<unsigned long long>(v.average[first_array + a][k]));
  return s;
}

std::string last_cleared(const Values& v) {
  if (v.time_text == "never") return "Counters last cleared Timestamp :never \n";
  return "Counters last cleared Timestamp :" + v.time_text + " \n";
}

std::string valid_bits(const Values& v) {
  return format("Valid bits                      :0x%llx \n", static_cast<unsigned long long>(v.valid_bits));
}

std::string full_form(const Values& v) {
  std::string s = format("if_index: 0x%x\n", v.key_id);
  s += counters(v, kL3, 28);
  s += counters(v, kMpls, 4);
  for (size_t k = 0; k < 3; ++k) {
    s += format("Sample rate %d                  :%u \n", static_cast<int>(k + 1), v.sample_rate[k]);
    s += averages(v, kL3Averages, 0, k);
    s += averages(v, kMplsAverages, 4, k);
    s += "\n";
  }
  return s + last_cleared(v) + valid_bits(v);
}

std::string snmp_form(const Values& v) {
  std::string s = format("if_index SNMP: 0x%x\n", v.key_id);
  s += counters(v, kL3, 28);
  s += last_cleared(v);
  for (size_t k = 0; k < 3; ++k) {
    s += averages(v, kL3Averages, 0, k);
    s += format("Sample rate                     :%u \n", v.sample_rate[k]);
  }
  return s + valid_bits(v);
}

size_t lines_in(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

size_t occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

const uint32_t kIntf = eth(1, 5);

Bytes reply_of(const std::vector<Values>& values) {
  CounterReply r;
  for (const auto& v : values) r.add(v.record());
  return r.bytes();
}

class ShowIntfCountersTest : public ::testing::Test {
 protected:
  ShowIntfCountersTest() : chassis_([] {
      auto ports = ethernet_ports(1, 1, 8);
      ports.push_back(p::PortInfo{port_channel(7), p::kIfTypePortChannel, "port-channel7", 0});
      return ports;
    }()) {}

  // Runs the command for `if_index`; the output is in `out`.
  int run(uint32_t if_index) {
    p::CliCommand cmd(3);
    cmd.arg_u32(0x0C65003D, if_index);
    return run(cmd);
  }
  int run(p::CliCommand& cmd) {
    StdoutCapture capture;
    int rc = show_intf_counters(cmd.ctx());
    out = capture.take();
    return rc;
  }

  ChassisScope chassis_;
  TestService service;
  std::string out;
};

TEST_F(ShowIntfCountersTest, PrintsTheFirstAnswerInFullAndTheSecondInTheSnmpForm) {
  const Values first = Values::distinct(kIntf, 1);
  const Values second = Values::distinct(kIntf, 2);
  service.reply(reply_of({first}));
  service.reply(reply_of({second}));
  EXPECT_EQ(run(kIntf), 0);
  EXPECT_EQ(out, "Getting counters for interface 0x1a010005\n Entries returned 1\n" + full_form(first) +
                     snmp_form(second));

  // Flag 0 first, then 1; both one-interface queries wait 10.
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(hex(reqs[0].payload), hex(intf_counter_request(1, 0, {kIntf})));
  EXPECT_EQ(hex(reqs[1].payload), hex(intf_counter_request(1, 1, {kIntf})));
  EXPECT_EQ(recv_waits(), (std::vector<uint32_t>{10, 10}));
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

TEST_F(ShowIntfCountersTest, EveryRecordOfAnAnswerIsPrintedInListOrder) {
  std::vector<Values> first, second;
  for (uint64_t i = 0; i < 3; ++i) {
    first.push_back(Values::distinct(eth(1, static_cast<uint16_t>(i + 1)), i + 1));
    second.push_back(Values::distinct(eth(1, static_cast<uint16_t>(i + 4)), i + 4));
  }
  service.reply(reply_of(first));
  service.reply(reply_of(second));
  EXPECT_EQ(run(kIntf), 0);
  std::string want = "Getting counters for interface 0x1a010005\n Entries returned 3\n";
  for (const auto& v : first) want += full_form(v);
  for (const auto& v : second) want += snmp_form(v);
  EXPECT_EQ(out, want);
  EXPECT_EQ(occurrences(out, "Entries returned"), 1u);
  // 1 + 28 + 4 + 3 x 10 + 1 + 1 lines, and 1 + 28 + 1 + 3 x 5 + 1.
  EXPECT_EQ(lines_in(full_form(first[0])), 65u);
  EXPECT_EQ(lines_in(snmp_form(second[0])), 46u);
}

TEST_F(ShowIntfCountersTest, ValuesPrintUnchangedAtTheirExtremes) {
  Values v = Values::distinct(0xFFFFFFFFu, 1);
  v.counter[0] = UINT64_MAX;
  v.valid_bits = 255;
  v.sample_rate[2] = UINT32_MAX;
  v.average[7][2] = 0;
  service.reply(reply_of({v}));
  service.reply(reply_of({v}));
  EXPECT_EQ(run(kIntf), 0);
  EXPECT_EQ(out, "Getting counters for interface 0x1a010005\n Entries returned 1\n" + full_form(v) + snmp_form(v));
  EXPECT_EQ(occurrences(out, "L3 Routed bytes in              :18446744073709551615 \n"), 2u);
  EXPECT_EQ(occurrences(out, "Valid bits                      :0xff \n"), 2u);
  EXPECT_EQ(occurrences(out, "if_index: 0xffffffff\n"), 1u);
}

// The last-cleared line of both forms for the record's two time fields.
struct ClearedCase {
  const char* name;
  int32_t sec;
  uint32_t nsec;
  const char* text;
};

class LastClearedTest : public ShowIntfCountersTest, public ::testing::WithParamInterface<ClearedCase> {};

TEST_P(LastClearedTest, LineShowsTheTimeOfDayInUtc) {
  const ClearedCase& c = GetParam();
  Values v = Values::distinct(kIntf, 1);
  v.sec = c.sec;
  v.nsec = c.nsec;
  v.time_text = c.text;
  service.reply(reply_of({v}));
  service.reply(reply_of({v}));
  EXPECT_EQ(run(kIntf), 0);
  EXPECT_EQ(out, "Getting counters for interface 0x1a010005\n Entries returned 1\n" + full_form(v) + snmp_form(v));
  EXPECT_EQ(occurrences(out, last_cleared(v)), 2u) << last_cleared(v);
}

INSTANTIATE_TEST_SUITE_P(
    Times, LastClearedTest,
    ::testing::Values(ClearedCase{"Never", 0, 0, "never"},
                      ClearedCase{"ZeroSecondsSomeNanoseconds", 0, 5, "00:00:00"},
                      ClearedCase{"LargestValidNanoseconds", 0, 999999999, "00:00:00"},
                      ClearedCase{"OneDay", 86400, 0, "00:00:00"},
                      ClearedCase{"OneHourOneMinuteOneSecond", 3661, 0, "01:01:01"},
                      ClearedCase{"WholeDaysDropOut", 90061, 0, "01:01:01"},
                      ClearedCase{"Negative", -5, 0, "-00:00:05"},
                      // 2^31 seconds is 24855 days and 03:14:08.
                      ClearedCase{"MostNegative", INT32_MIN, 0, "-03:14:08"},
                      ClearedCase{"MostPositive", INT32_MAX, 7, "03:14:07"},
                      ClearedCase{"BadNanosecondsEvenAtZeroSeconds", 0, 1000000000, "bad-nsec"},
                      ClearedCase{"BadNanosecondsBeforeNegative", -5, 0xFFFFFFFFu, "bad-nsec"}),
    [](const auto& info) { return std::string(info.param.name); });

// Answers that cannot be shown: what is printed after the request line, the
// result, and how many queries were made.
struct FailCase {
  const char* name;
  std::function<void(TestService&)> arrange;
  bool first_answer_printed;
  const char* tail;
  size_t queries;
};

class ShowFailTest : public ShowIntfCountersTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ShowFailTest, FailureShowsAndReturnsTheGeneralCode) {
  const FailCase& c = GetParam();
  const Values v = Values::distinct(kIntf, 1);
  c.arrange(service);
  EXPECT_EQ(static_cast<uint32_t>(run(kIntf)), TALLIX_E_FAILED);
  std::string want = "Getting counters for interface 0x1a010005\n";
  if (c.first_answer_printed) want += " Entries returned 1\n" + full_form(v);
  EXPECT_EQ(out, want + c.tail);
  EXPECT_EQ(p::xport_sent_log().size(), c.queries);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

const FailCase kFails[] = {
    {"FirstQueryUnanswered", [](TestService& s) { s.reply(std::nullopt); }, false, "Counters NULL", 1},
    // A reply without records fails the query; the second is not made.
    {"FirstReplyWithoutRecords", [](TestService& s) { s.reply(CounterReply().bytes()); }, false, "Counters NULL", 1},
    {"FirstSendFails", [](TestService&) { p::xport_fail_sends(1, EIO); }, false, "Counters NULL", 1},
    {"SecondQueryUnanswered",
     [](TestService& s) {
       s.reply(reply_of({Values::distinct(kIntf, 1)}));
       s.reply(std::nullopt);
     },
     true, "Counters NULL", 2},
    {"SecondReplyWithoutRecords",
     [](TestService& s) {
       s.reply(reply_of({Values::distinct(kIntf, 1)}));
       s.reply(CounterReply().bytes());
     },
     true, "Counters NULL", 2},
};

INSTANTIATE_TEST_SUITE_P(Answers, ShowFailTest, ::testing::ValuesIn(kFails),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShowIntfCountersTest, WithoutAnInterfaceItSaysSoAndAsksNothing) {
  p::CliCommand bare(3);
  EXPECT_EQ(static_cast<uint32_t>(run(bare)), TALLIX_E_FAILED);
  EXPECT_EQ(out, "Show counters failure: interface missing\n");

  // A first argument without a value is no interface either.
  p::CliCommand keyword_only(3);
  keyword_only.keyword(0x0165003E);
  EXPECT_EQ(static_cast<uint32_t>(run(keyword_only)), TALLIX_E_FAILED);
  EXPECT_EQ(out, "Show counters failure: interface missing\n");

  EXPECT_TRUE(p::xport_sent_log().empty());
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kTypeGet), 0u);
}

// Whatever the interface's type code (or when it cannot be had), both
// queries are made the same way and print the same.
struct TypeCase {
  const char* name;
  uint32_t if_index;
  bool type_lookup_fails;
};

class ShowTypeTest : public ShowIntfCountersTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ShowTypeTest, BothQueriesAreMade) {
  const TypeCase& c = GetParam();
  if (c.type_lookup_fails) p::ifidx_fail_call(p::IfidxCall::kTypeGet, 0x40A0BEEFu);
  const Values v = Values::distinct(c.if_index, 3);
  service.reply(reply_of({v}));
  service.reply(reply_of({v}));
  EXPECT_EQ(run(c.if_index), 0);
  EXPECT_EQ(out, format("Getting counters for interface 0x%x\n Entries returned 1\n", c.if_index) + full_form(v) +
                     snmp_form(v));
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(hex(reqs[0].payload), hex(intf_counter_request(1, 0, {c.if_index})));
  EXPECT_EQ(hex(reqs[1].payload), hex(intf_counter_request(1, 1, {c.if_index})));
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kTypeGet), 1u);
}

INSTANTIATE_TEST_SUITE_P(Types, ShowTypeTest,
                         ::testing::Values(TypeCase{"Ethernet", eth(1, 2), false},
                                           TypeCase{"PortChannel", port_channel(7), false},
                                           TypeCase{"TypeLookupFails", eth(1, 3), true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
