// The show-interface-counters command: what it prints for both answers,
// byte for byte, the last-cleared texts, and its failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <functional>
#include <string>

#include "capture.h"
#include "chassis.h"
#include "intf_record_text.h"
#include "intf_requests.h"
#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

using Values = IntfRecordValues;

std::string full_form(const Values& v) { return intf_full_form(v); }
std::string snmp_form(const Values& v) { return intf_snmp_form(v); }
std::string last_cleared(const Values& v) { return intf_last_cleared_line(v); }

// Counts newline characters, so text after the last newline, such as the bare "Counters NULL",
// adds nothing.
size_t lines_in(const std::string& s) { return static_cast<size_t>(std::count(s.begin(), s.end(), '\n')); }

size_t occurrences(const std::string& hay, const std::string& needle) {
  size_t n = 0;
  for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

const uint32_t kIntf = eth(1, 5);

// Records go into the reply in the order of `values`, which the list-order test depends on.
Bytes reply_of(const std::vector<Values>& values) {
  CounterReply r;
  for (const auto& v : values) r.add(v.record());
  return r.bytes();
}

class ShowIntfCountersTest : public ::testing::Test {
 protected:
  ShowIntfCountersTest()
      : chassis_([] {
          auto ports = ethernet_ports(1, 1, 8);
          ports.push_back(p::PortInfo{port_channel(7), p::kIfTypePortChannel, "port-channel7", 0});
          return ports;
        }()) {}

  // Runs the command for `if_index`; the output is in `out`.
  int run(uint32_t if_index) {
    p::CliCommand cmd(3);
    // The interface is passed as the command's first argument; the overload below takes commands
    // that lack it or carry something else.
    cmd.arg_u32(0x0C65003D, if_index);
    return run(cmd);
  }
  int run(p::CliCommand& cmd) {
    // Capture has to start before the command prints. take() replaces `out`, so a test that runs
    // two commands sees just the text of the latest one.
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
  // The two answers carry different seeds, so printing the first record twice, or the answers in
  // the wrong order, would change the text.
  const Values first = Values::distinct(kIntf, 1);
  const Values second = Values::distinct(kIntf, 2);
  // Queued replies are used up in order, one per query; the command makes two queries, so each
  // successful run needs two.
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
  // The first answer holds ports 1 to 3 and the second ports 4 to 6, although port 5 alone was
  // asked for. What is printed therefore comes from the records received, and a record shown in
  // the wrong form or position would be noticed.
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
  // The entry count is printed for the first answer and not repeated for the second.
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
  EXPECT_EQ(out,
            "Getting counters for interface 0x1a010005\n Entries returned 1\n" + full_form(v) + snmp_form(v));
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
void PrintTo(const ClearedCase& c, std::ostream* os) { *os << c.name; }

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
  EXPECT_EQ(out,
            "Getting counters for interface 0x1a010005\n Entries returned 1\n" + full_form(v) + snmp_form(v));
  EXPECT_EQ(occurrences(out, last_cleared(v)), 2u) << last_cleared(v);
}

// "never" needs both fields zero; 5 ns alone already gives 00:00:00. Nanoseconds are valid up to
// 999999999, and a larger value wins over both the zero and the negative seconds. Whole days are
// dropped: 90061 is 86400 + 3661, and 3661 is 01:01:01. INT32_MAX leaves 11647 seconds after 24855
// days, which is 03:14:07. Negative times show a minus sign before the remainder of their
// magnitude.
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
  // Text that must follow whatever was printed before the failure; it has no newline at its end.
  const char* tail;
  // Counted from the transport's sent log, where a send that fails also has an entry:
  // FirstSendFails expects 1.
  size_t queries;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class ShowFailTest : public ShowIntfCountersTest, public ::testing::WithParamInterface<FailCase> {};

TEST_P(ShowFailTest, FailureShowsAndReturnsTheGeneralCode) {
  const FailCase& c = GetParam();
  const Values v = Values::distinct(kIntf, 1);
  // Replies and faults must be in place before the command runs, since both queries happen inside
  // run().
  c.arrange(service);
  EXPECT_EQ(static_cast<uint32_t>(run(kIntf)), TALLIX_E_FAILED);
  std::string want = "Getting counters for interface 0x1a010005\n";
  // Output is not held back until both queries succeed, so the first answer stays on screen when
  // the second query fails.
  if (c.first_answer_printed) want += " Entries returned 1\n" + full_form(v);
  EXPECT_EQ(out, want + c.tail);
  EXPECT_EQ(p::xport_sent_log().size(), c.queries);
  EXPECT_EQ(p::xport_undropped_messages(), 0u);
}

const FailCase kFails[] = {
    {"FirstQueryUnanswered", [](TestService& s) { s.reply(std::nullopt); }, false, "Counters NULL", 1},
    // A reply without records fails the query; the second is not made.
    {"FirstReplyWithoutRecords", [](TestService& s) { s.reply(CounterReply().bytes()); }, false,
     "Counters NULL", 1},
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
  // No argument at all: the command stops before its "Getting counters" line.
  p::CliCommand bare(3);
  EXPECT_EQ(static_cast<uint32_t>(run(bare)), TALLIX_E_FAILED);
  EXPECT_EQ(out, "Show counters failure: interface missing\n");

  // A first argument without a value is no interface either.
  p::CliCommand keyword_only(3);
  keyword_only.keyword(0x0165003E);
  EXPECT_EQ(static_cast<uint32_t>(run(keyword_only)), TALLIX_E_FAILED);
  EXPECT_EQ(out, "Show counters failure: interface missing\n");

  // Checked after both commands, so neither of them sent a request or looked up an interface type.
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
void PrintTo(const TypeCase& c, std::ostream* os) { *os << c.name; }

class ShowTypeTest : public ShowIntfCountersTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(ShowTypeTest, BothQueriesAreMade) {
  const TypeCase& c = GetParam();
  if (c.type_lookup_fails) p::ifidx_fail_call(p::IfidxCall::kTypeGet, 0x40A0BEEFu);
  const Values v = Values::distinct(c.if_index, 3);
  service.reply(reply_of({v}));
  service.reply(reply_of({v}));
  EXPECT_EQ(run(c.if_index), 0);
  EXPECT_EQ(out, text_printf("Getting counters for interface 0x%x\n Entries returned 1\n", c.if_index) +
                     full_form(v) + snmp_form(v));
  auto reqs = service.requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(hex(reqs[0].payload), hex(intf_counter_request(1, 0, {c.if_index})));
  EXPECT_EQ(hex(reqs[1].payload), hex(intf_counter_request(1, 1, {c.if_index})));
  EXPECT_EQ(p::ifidx_call_count(p::IfidxCall::kTypeGet), 1u);
}

// The three cases differ in index and in the outcome of the type lookup, yet each expects the same
// pair of requests: flag 0, then flag 1.
INSTANTIATE_TEST_SUITE_P(Types, ShowTypeTest,
                         ::testing::Values(TypeCase{"Ethernet", eth(1, 2), false},
                                           TypeCase{"PortChannel", port_channel(7), false},
                                           TypeCase{"TypeLookupFails", eth(1, 3), true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
