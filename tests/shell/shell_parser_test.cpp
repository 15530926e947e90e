// The shell's parser: every command form, interface names and abbreviations,
// VLAN lists, the one-line messages for bad input, and what ? and Tab offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "echo.h"
#include "iflist.h"
#include "parser.h"

namespace sh = tallix::shell;
namespace p = tallix::platform;

namespace {

// Builds the port table the tests parse against: 96 Ethernet ports and 4 port channels, in
// ascending if_index order. The index holds the type in its top byte, then the slot, then the port
// in the low 16 bits, so Ethernet2/48 is 0x1A020030 and port-channel3 is 0x22000003. Expected
// messages and completions spell out this port set, so changing it changes them too.
sh::PortTable chassis() {
  sh::PortTable ports;
  for (uint8_t slot = 1; slot <= 2; ++slot)
    for (uint16_t port = 1; port <= 48; ++port)
      ports.push_back({p::make_if_index(p::kIfTypeEthernet, slot, port), p::kIfTypeEthernet,
                       "Ethernet" + std::to_string(slot) + "/" + std::to_string(port), 10000000000ull});
  for (uint16_t n = 1; n <= 4; ++n)
    ports.push_back({p::make_if_index(p::kIfTypePortChannel, 0, n), p::kIfTypePortChannel,
                     "port-channel" + std::to_string(n), 40000000000ull});
  return ports;
}

// The defaults are what a command must leave in the fields it does not use, so a row names values
// only up to the last one that matters. Rows are filled by position: a new field belongs at the
// end, or the existing rows would shift.
struct Good {
  const char* line;
  sh::Cmd cmd;
  uint32_t if_index = 0;  // 0: no interface
  uint32_t number = 0;
  sh::VlanRanges vlans = {};
  bool json = false;
  bool watch = false;
  uint32_t watch_seconds = sh::kWatchDefaultSeconds;
};

// Lets googletest show the typed line when a case fails, in quotes so that leading and trailing
// blanks can be seen, instead of a dump of the struct's bytes.
void PrintTo(const Good& g, std::ostream* os) { *os << '"' << g.line << '"'; }

class GoodCommand : public ::testing::TestWithParam<Good> {};

// Fields the command does not use are compared as well, so a value that leaks into the wrong
// command fails the case. The presence flags are not listed in the rows but derived: an if_index
// of 0 means has_port must be false, and an empty range list means has_vlans must be false.
TEST_P(GoodCommand, ParsesToTheCommandAndItsValues) {
  const Good& g = GetParam();
  // The port table is a temporary that is gone when this statement ends, so the checks below rely
  // on the result holding its own copy of the port.
  const sh::ParseResult r = sh::parse_line(g.line, chassis());
  // Parsing must have succeeded before the command is looked at, hence the fatal check; the
  // parser's message is printed if it has not.
  ASSERT_EQ(r.status, sh::ParseResult::kOk) << r.error;
  const sh::ParsedCommand& c = r.command;
  EXPECT_EQ(c.cmd, g.cmd);
  EXPECT_EQ(c.has_port, g.if_index != 0);
  if (g.if_index != 0) {
    EXPECT_EQ(c.port.if_index, g.if_index);
  }
  EXPECT_EQ(c.number, g.number);
  EXPECT_EQ(c.vlans, g.vlans);
  EXPECT_EQ(c.has_vlans, !g.vlans.empty());
  EXPECT_EQ(c.json, g.json);
  EXPECT_EQ(c.watch, g.watch);
  EXPECT_EQ(c.watch_seconds, g.watch_seconds);
}

// Rows pair a typed form with its normalised value. Case, extra blanks, a space before the slot
// and a leading zero in the port make no difference: 'ethernet 1/05' is still 0x1A010005. VLAN
// lists come back sorted and merged, so 20,10,10-12,11 gives 10-12 and 20. An id may be hex, 0X1F
// being 31, and an fsm-log without an id leaves the number at 0. A bare watch keeps the default
// interval, while 'watch 5' stores 5.
INSTANTIATE_TEST_SUITE_P(
    Forms, GoodCommand,
    ::testing::Values(
        Good{"show interface ethernet1/5 counters", sh::Cmd::kShowIntf, 0x1A010005},
        Good{"show interface Ethernet2/48 counters", sh::Cmd::kShowIntf, 0x1A020030},
        Good{"SHOW INTERFACE ETH1/5 COUNTERS", sh::Cmd::kShowIntf, 0x1A010005},
        Good{"sh int e1/5 co", sh::Cmd::kShowIntf, 0x1A010005},
        Good{"show interface ethernet 1/05 counters", sh::Cmd::kShowIntf, 0x1A010005},
        Good{"show interface po3 counters", sh::Cmd::kShowIntf, 0x22000003},
        Good{"show interface port-channel 4 counters", sh::Cmd::kShowIntf, 0x22000004},
        Good{"  show   interface e1/1  counters  ", sh::Cmd::kShowIntf, 0x1A010001},
        Good{"show interface e1/5 counters | json", sh::Cmd::kShowIntf, 0x1A010005, 0, {}, true},
        Good{"show interface e1/5 counters |json", sh::Cmd::kShowIntf, 0x1A010005, 0, {}, true},
        Good{"show interface counters", sh::Cmd::kShowIntfSummary},
        // Switch-CLI habits: the one-port view, the bare clear, if_index and ids in hex.
        Good{"show interface e1/5", sh::Cmd::kShowIntfPorts, 0x1A010005},
        Good{"show interface 0x1A010005 counters", sh::Cmd::kShowIntf, 0x1A010005},
        Good{"show interface counters errors", sh::Cmd::kNoErrorCounters},
        Good{"sh int e1/5 co disc", sh::Cmd::kNoErrorCounters, 0x1A010005},
        Good{"clear counters", sh::Cmd::kClearAllIntf},
        Good{"show stats-service debug id 0x1a010005", sh::Cmd::kDebugId, 0, 0x1A010005},
        Good{"show stats-service fsm-log id 0X1F", sh::Cmd::kFsmLog, 0, 31},
        Good{"clear counters interface ethernet1/5", sh::Cmd::kClearIntf, 0x1A010005},
        Good{"clear counters interface all", sh::Cmd::kClearAllIntf},
        Good{"clear co int a", sh::Cmd::kClearAllIntf},
        Good{"set port-rate interface ethernet1/5 rate 500", sh::Cmd::kSetRate, 0x1A010005, 500},
        Good{"set port-rate interface po1 rate 4294967295", sh::Cmd::kSetRate, 0x22000001, 4294967295u},
        Good{"show vlan counters", sh::Cmd::kShowVlanWalk},
        Good{"show vlan counters 10-11,20", sh::Cmd::kShowVlanList, 0, 0, {{10, 11}, {20, 20}}},
        Good{"show vlan counters 20,10,10-12,11", sh::Cmd::kShowVlanList, 0, 0, {{10, 12}, {20, 20}}},
        Good{"show vlan counters brief", sh::Cmd::kShowVlanBrief},
        Good{"show vlan counters brief 1,4000-4094", sh::Cmd::kShowVlanBrief, 0, 0, {{1, 1}, {4000, 4094}}},
        Good{"clear vlan counters", sh::Cmd::kClearVlanAll},
        Good{"clear vlan counters 10-11,20", sh::Cmd::kClearVlanList, 0, 0, {{10, 11}, {20, 20}}},
        Good{"show stats-service memstats", sh::Cmd::kMemstats},
        Good{"show stats-service fsm-log", sh::Cmd::kFsmLog},
        Good{"show stats-service fsm-log id 7", sh::Cmd::kFsmLog, 0, 7},
        Good{"show stats-service debug all", sh::Cmd::kDebugAll},
        Good{"show stats-service debug brief", sh::Cmd::kDebugBrief},
        Good{"show stats-service debug id 42", sh::Cmd::kDebugId, 0, 42},
        Good{"show stats-service event-history sysevents", sh::Cmd::kHistSysevents},
        Good{"show stats-service event-history debug", sh::Cmd::kHistDebug},
        Good{"watch show interface counters", sh::Cmd::kShowIntfSummary, 0, 0, {}, false, true},
        Good{"watch 5 show vlan counters brief | json", sh::Cmd::kShowVlanBrief, 0, 0, {}, true, true, 5},
        Good{"help", sh::Cmd::kHelp}, Good{"exit", sh::Cmd::kExit}, Good{"quit", sh::Cmd::kExit}));

// Interface lists: names and ranges in any order, merged, in if_index order;
// the IfIndexRanges are the runs of consecutive ports.
TEST(Parser, InterfaceListsAndRanges) {
  // A case is checked in two forms, because the list is both shown to the user and turned into
  // index ranges: the text must use full names, and the ranges must hold the same ports as first
  // and last if_index.
  struct Case {
    const char* typed;
    std::string names;  // as describe_list shows the ports
    sh::IfRanges ranges;
  };
  // Bases to which a port number is added: e1 + 7 is 0x1A010007, Ethernet1/7. Port channels have
  // the higher type byte, so they sort after the Ethernet ports whatever the typing order.
  const uint32_t e1 = 0x1A010000, e2 = 0x1A020000, po = 0x22000000;
  const Case cases[] = {
      {"e1/1-4,e1/7", "Ethernet1/1-4,Ethernet1/7", {{e1 + 1, e1 + 4}, {e1 + 7, e1 + 7}}},
      {"e1/7,e1/1-4,e1/3", "Ethernet1/1-4,Ethernet1/7", {{e1 + 1, e1 + 4}, {e1 + 7, e1 + 7}}},
      {"po1-3", "port-channel1-3", {{po + 1, po + 3}}},
      {"port-channel2-3,e2/48,e1/48",
       "Ethernet1/48,Ethernet2/48,port-channel2-3",
       {{e1 + 48, e1 + 48}, {e2 + 48, e2 + 48}, {po + 2, po + 3}}},
      {"e1/5", "Ethernet1/5", {{e1 + 5, e1 + 5}}},
  };
  // Traced for e1/7,e1/1-4,e1/3: port 3 already lies within 1-4 and adds nothing, 7 moves behind
  // the range, and since 5 and 6 are absent two runs remain, 1-4 and 7-7.
  for (const auto& c : cases) {
    const sh::ParseResult r = sh::parse_line(std::string("clear counters interface ") + c.typed, chassis());
    ASSERT_EQ(r.status, sh::ParseResult::kOk) << c.typed << ": " << r.error;
    EXPECT_EQ(sh::describe_list(r.command.port_list), c.names) << c.typed;
    EXPECT_EQ(sh::if_ranges_of(r.command.port_list), c.ranges) << c.typed;
  }
  // These are only the beginnings of the messages, so what the parser adds after them, such as the
  // ports the chassis does have, may change without touching this table.
  const std::pair<const char*, const char*> bad[] = {
      {"show interface e1/1-60 counters", "no interface Ethernet1/60 on this chassis"},
      {"show interface e1/4-1 counters",
       "bad interface range 'e1/4-1': expected ascending ports of one slot"},
      {"show interface e1/1-e2/4 counters", "bad interface name 'e1/1-e2/4'"},
      {"show interface e1/1,,e1/2 counters", "bad interface list 'e1/1,,e1/2': an empty item"},
      {"show interface e1/1,bogus counters", "bad interface list 'e1/1,bogus': 'bogus' is no interface name"},
  };
  for (const auto& [line, message] : bad) {
    const sh::ParseResult r = sh::parse_line(line, chassis());
    EXPECT_EQ(r.status, sh::ParseResult::kError) << line;
    // Searching backwards from position 0 can match nowhere but at the start, so a result of 0
    // means that the error begins with the expected text.
    EXPECT_EQ(r.error.rfind(message, 0), 0u) << line << ": " << r.error;
  }
  // The plural names the same commands.
  const sh::ParseResult plural = sh::parse_line("show interfaces counters", chassis());
  ASSERT_EQ(plural.status, sh::ParseResult::kOk);
  EXPECT_EQ(plural.command.cmd, sh::Cmd::kShowIntfSummary);
}

// Filters chain in the order typed, after any command; json is one of them.
TEST(Parser, OutputFiltersChain) {
  // A bar inside a word belongs to the regular expression, as in Octets|Packets, while one after a
  // blank starts the next filter. The filter names are abbreviated here as command words may be.
  const auto r =
      sh::parse_line("show vlan counters 10 | js | inc Octets|Packets | ex Unknown | count", chassis());
  ASSERT_EQ(r.status, sh::ParseResult::kOk) << r.error;
  EXPECT_TRUE(r.command.json);
  // Four filters were typed but three are stored: json becomes a flag of the command and does not
  // take a place in the list.
  ASSERT_EQ(r.command.filters.size(), 3u);
  EXPECT_EQ(r.command.filters[0].pattern, "Octets|Packets");
  // The sample loses one line at each of the first two steps: include drops the Vlan Id line,
  // exclude then drops the Unknown line, and count replaces the two that are left by the number 2.
  const std::string text = "L2 Unicast Octets :5\nL2 Unknown Octets :1\nVlan Id :10\nL2 Unicast Packets :2\n";
  EXPECT_EQ(sh::apply_filters({r.command.filters[0]}, text),
            "L2 Unicast Octets :5\nL2 Unknown Octets :1\nL2 Unicast Packets :2\n");
  EXPECT_EQ(sh::apply_filters({r.command.filters[0], r.command.filters[1]}, text),
            "L2 Unicast Octets :5\nL2 Unicast Packets :2\n");
  EXPECT_EQ(sh::apply_filters(r.command.filters, text), "2\n");
  // Empty output still gets a count, so a command that printed nothing answers 0 and not silence.
  EXPECT_EQ(sh::apply_filters(r.command.filters, ""), "0\n");
  // An expression that nests without end is refused before it is compiled.
  const auto deep = sh::parse_line("show vlan counters | include " + std::string(100000, '('), chassis());
  EXPECT_EQ(deep.status, sh::ParseResult::kError);
  EXPECT_NE(deep.error.find("is longer than 200 characters"), std::string::npos) << deep.error;
  // These patterns are far below the length limit, so they need a check of their own. Nested
  // repeats multiply: (a{1000}){1000} asks for 1,000,000 copies of one letter, and three levels of
  // 100 ask for as many. A single large count such as 99999 is refused too.
  for (const char* blowup : {"(a{1000}){1000}", "a{99999}", "((a{100}){100}){100}"}) {
    const auto r2 = sh::parse_line(std::string("show vlan counters | include ") + blowup, chassis());
    EXPECT_EQ(r2.status, sh::ParseResult::kError) << blowup;
    EXPECT_NE(r2.error.find("repeats too much"), std::string::npos) << r2.error;
  }
  // The limit on repeats must leave ordinary ones alone: {3,40} passes, as do the blank and the
  // anchor in the pattern.
  EXPECT_EQ(sh::parse_line("show vlan counters | include ^L2 .{3,40}Octets", chassis()).status,
            sh::ParseResult::kOk);
  // Every command takes the text filters, not only those with JSON.
  const auto clear = sh::parse_line("clear vlan counters 10 | include cleared", chassis());
  ASSERT_EQ(clear.status, sh::ParseResult::kOk) << clear.error;
  EXPECT_EQ(clear.command.filters.size(), 1u);
}

// The examples of help, --help and the man page are commands that parse.
TEST(Parser, EveryExampleOfTheHelpParses) {
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(sh::command_examples().empty());
  for (const auto& e : sh::command_examples()) {
    const sh::ParseResult r = sh::parse_line(e.line, chassis());
    EXPECT_EQ(r.status, sh::ParseResult::kOk) << e.line << ": " << r.error;
    // Each example must also stand in double quotes in the printed text, so that the list tested
    // here and the text the user reads cannot drift apart.
    EXPECT_NE(sh::examples_text().find(std::string("\"") + e.line + "\""), std::string::npos) << e.line;
  }
}

TEST(Parser, HelpTakesAnyWordsAfterIt) {
  const sh::ParseResult r = sh::parse_line("help show vlan", chassis());
  ASSERT_EQ(r.status, sh::ParseResult::kOk);
  // The word help itself is not among the stored words; the rest keep their order.
  EXPECT_EQ(r.command.help_words, (std::vector<std::string>{"show", "vlan"}));
}

// Such lines get a status of their own, apart from kError, so a caller can pass over them without
// printing a message. Both # and ! open a comment line.
TEST(Parser, BlankLinesAndCommentsAreEmpty) {
  for (const char* line : {"", "   ", "# a comment", "! also a comment", "\t"})
    EXPECT_EQ(sh::parse_line(line, chassis()).status, sh::ParseResult::kEmpty) << line;
}

// Unlike the prefixes used for interface lists, the error here is the complete message.
struct Bad {
  const char* line;
  const char* error;
};

void PrintTo(const Bad& b, std::ostream* os) { *os << '"' << b.line << '"'; }

class BadInput : public ::testing::TestWithParam<Bad> {};

// The message is compared whole, so a change of wording in the parser, or a new top-level command
// named in the list of expected words, has to be made in the table as well. The newline check
// keeps each answer to one line.
TEST_P(BadInput, GetsOneLineSayingWhatWasWrongAndWhatWasExpected) {
  const sh::ParseResult r = sh::parse_line(GetParam().line, chassis());
  ASSERT_EQ(r.status, sh::ParseResult::kError);
  EXPECT_EQ(r.error, GetParam().error);
  EXPECT_EQ(r.error.find('\n'), std::string::npos);
}

// Several rows sit just past a limit: 4294967296 and 0x100000000 are one more than 32 bits hold,
// and VLANs 0 and 4095 lie either side of 1-4094. The 23-digit rate does not even fit 64 bits and
// must be reported as out of range, not wrapped into a small number. For the rate, 1-3600 is part
// of the description while the parser's own bound is the full 32-bit range, which is why
// GoodCommand can accept 4294967295.
INSTANTIATE_TEST_SUITE_P(
    Messages, BadInput,
    ::testing::Values(
        Bad{"shw interface counters",
            "unknown word 'shw': expected 'show', 'clear', 'set', 'shutdown', 'no', 'interface', 'terminal', "
            "'help', "
            "'exit', "
            "'quit' or 'watch'"},
        Bad{"s interface counters", "ambiguous word 's': it could be show, set"},
        Bad{"show interface ethernet9/9 counters",
            "no interface Ethernet9/9 on this chassis (it has Ethernet1/1-48, Ethernet2/1-48, "
            "port-channel1-4)"},
        Bad{"show interface ethernet1 counters",
            "bad interface name 'ethernet1': expected ethernet<slot>/<port>, e.g. ethernet1/5 or e1/5"},
        Bad{"show interface vlan10 counters",
            "unknown interface type 'vlan' in 'vlan10': expected ethernet<slot>/<port> (e1/5) or "
            "port-channel<number> (po7)"},
        Bad{"show interface po1/2 counters",
            "bad interface name 'po1/2': expected port-channel<number>, e.g. port-channel7 or po7"},
        Bad{"show interface e1/5 counters extra",
            "unknown word 'extra' after 'show interface e1/5 counters': expected 'errors' or 'discards'"},
        Bad{"show interface 0x1a090001 counters",
            "no interface with if_index 0x1a090001 on this chassis (it has Ethernet1/1-48, Ethernet2/1-48, "
            "port-channel1-4)"},
        Bad{"show interface 0x1g counters",
            "bad if_index '0x1g': expected 0x and up to 8 hex digits, e.g. 0x1a010005"},
        Bad{"show stats-service debug id 0x100000000",
            "0x100000000 is out of range for the id: expected <0-4294967295>"},
        Bad{"set port-rate interface e1/5",
            "incomplete command 'set port-rate interface e1/5': expected 'rate'"},
        Bad{"set port-rate interface e1/5 rate",
            "incomplete command 'set port-rate interface e1/5 rate': expected the sampling interval in "
            "seconds (1-3600; 0: the service's default, 30) <0-4294967295>"},
        Bad{"set port-rate interface e1/5 rate fast",
            "unknown word 'fast' after 'set port-rate interface e1/5 rate': expected the sampling interval "
            "in seconds (1-3600; 0: the service's default, 30) <0-4294967295>"},
        Bad{"set port-rate interface e1/5 rate 5x",
            "'5x' is not a number: expected the sampling interval in seconds (1-3600; 0: the service's "
            "default, 30) <0-4294967295> (decimal, or hex after 0x)"},
        Bad{"set port-rate interface e1/5 rate 4294967296",
            "4294967296 is out of range for the sampling interval in seconds (1-3600; 0: the service's "
            "default, 30): expected <0-4294967295>"},
        Bad{"set port-rate interface e1/5 rate 99999999999999999999999",
            "99999999999999999999999 is out of range for the sampling interval in seconds (1-3600; 0: the "
            "service's default, 30): expected <0-4294967295>"},
        Bad{"show vlan counters 20-10",
            "VLAN range 20-10 in '20-10' runs backwards; expected first-last with first <= last"},
        Bad{"show vlan counters 99999999999",
            "VLAN 99999999999 in '99999999999' is out of range; expected VLAN ids 1-4094"},
        Bad{"clear vlan counters 0-5", "VLAN 0 in '0-5' is out of range; expected VLAN ids 1-4094"},
        Bad{"clear vlan counters 4095", "VLAN 4095 in '4095' is out of range; expected VLAN ids 1-4094"},
        Bad{"show vlan counters 10,,11",
            "bad VLAN list '10,,11': missing VLAN id at ',11'; expected VLAN ids 1-4094 and ranges, e.g. "
            "10-11,20"},
        Bad{"show vlan counters 10-",
            "bad VLAN list '10-': range '10-' has no last VLAN id; expected VLAN ids 1-4094 and ranges, e.g. "
            "10-11,20"},
        Bad{"show vlan counters 10,",
            "bad VLAN list '10,': nothing after the last ','; expected VLAN ids 1-4094 and ranges, e.g. "
            "10-11,20"},
        Bad{"show vlan counters 10x",
            "bad VLAN list '10x': unexpected 'x' after '10'; expected VLAN ids 1-4094 and ranges, e.g. "
            "10-11,20"},
        Bad{"show stats-service debug id -1",
            "'-1' is not a number: expected the id <0-4294967295> (decimal, or hex after 0x)"},
        Bad{"watch 0 show interface counters",
            "0 is out of range for seconds between refreshes (default 2): expected <1-3600>"},
        Bad{"watch clear vlan counters",
            "unknown word 'clear' after 'watch': expected 'show' or seconds between refreshes (default 2) "
            "<1-3600>"},
        Bad{"show stats-service memstats | json",
            "'| json' does not apply to 'show stats-service memstats': it applies to show interface and show "
            "vlan counters, "
            "clears and set port-rate"},
        Bad{"show vlan counters | grep 10",
            "unknown output filter '| grep 10': expected include REGEX, exclude REGEX, count or json"},
        Bad{"show vlan counters |",
            "nothing after '|': expected include REGEX, exclude REGEX, count or json"},
        Bad{"show vlan counters | count | ",
            "nothing after '|': expected include REGEX, exclude REGEX, count or json"},
        Bad{"show vlan counters | include", "'| include' needs a regular expression after it"},
        Bad{"show vlan counters | count 5",
            "unknown output filter '| count 5': expected include REGEX, exclude REGEX, count or json"},
        Bad{"show vlan counters | in (oct",
            "bad regular expression '(oct' after '| in': expected an ECMAScript regular expression"},
        Bad{"| json", "an output filter needs a command before it"}));

// The second line is built with an explicit length of 9 to keep its zero byte; from the literal
// alone the string would end after 'show'. The bytes 0xff, 0xfe and 0x80 are negative where char
// is signed, which matters to any character test or table lookup.
TEST(Parser, SurvivesHostileLines) {
  // Nothing here may crash or read out of bounds; each gets a message.
  const std::string lines[] = {std::string(10000, 'a'),
                               std::string("show\0vlan", 9),
                               "show vlan counters " + std::string(5000, '1'),
                               "show interface " + std::string(300, '/') + " counters",
                               "show interface e" + std::string(40, '9') + "/1 counters",
                               "\xff\xfe\x80",
                               "|||| json"};
  for (const auto& line : lines) {
    const sh::ParseResult r = sh::parse_line(line, chassis());
    // A failure prints just the first 40 characters, since some of these lines are thousands long.
    EXPECT_EQ(r.status, sh::ParseResult::kError) << line.substr(0, 40);
    EXPECT_FALSE(r.error.empty());
  }
}

TEST(Parser, MessagesQuoteLongWordsCutAndNumbersWhole) {
  const auto ports = chassis();
  const std::string huge(5000000, 'x');
  // Shortening is a step of its own, applied to the finished message: the word of five million
  // letters is cut and its length is given in its place, which keeps the text under 300
  // characters.
  const std::string shown = sh::cut_long_words(sh::parse_line("show " + huge, ports).error);
  EXPECT_LT(shown.size(), 300u);
  EXPECT_NE(shown.find("(5000000 characters)'"), std::string::npos) << shown;
  // A help line of any length: one bounded answer, the words after help taken as they come.
  std::string words = "help";
  // Adds 100000 words to the line, and each must come back as one help word: none is dropped and
  // none is looked up as a command.
  for (int i = 0; i < 100000; ++i) words += " show";
  const sh::ParseResult help = sh::parse_line(words, ports);
  ASSERT_EQ(help.status, sh::ParseResult::kOk);
  EXPECT_EQ(help.command.help_words.size(), 100000u);
  EXPECT_NE(sh::next_choices(words + " ", ports).items.size(), 1000u);
}

TEST(Parser, RandomLinesOfCommandWordsNeverCrashAndAnswerInOneLine) {
  // Lines made of the grammar's own words, values and stray characters, so
  // that most get deep into the command table before they go wrong.
  const std::vector<std::string> pieces = {"show",
                                           "sh",
                                           "clear",
                                           "set",
                                           "watch",
                                           "interface",
                                           "int",
                                           "counters",
                                           "co",
                                           "vlan",
                                           "brief",
                                           "all",
                                           "port-rate",
                                           "rate",
                                           "stats-service",
                                           "debug",
                                           "id",
                                           "fsm-log",
                                           "event-history",
                                           "sysevents",
                                           "memstats",
                                           "e1/5",
                                           "ethernet",
                                           "1/5",
                                           "po7",
                                           "po",
                                           "3",
                                           "10-11,20",
                                           "20-10",
                                           "4294967296",
                                           "|",
                                           "json",
                                           "?",
                                           "help",
                                           "-",
                                           ",",
                                           "/",
                                           "0",
                                           "e9/9"};
  const auto ports = chassis();
  // A fixed seed makes repeated runs of one build try the same lines, so a failure can be
  // reproduced.
  uint64_t state = 12345;
  // A linear congruential generator that relies on unsigned arithmetic wrapping at 64 bits. The
  // shift keeps the upper 31 bits, because the low bits of such a generator repeat after very
  // short periods and would make the choices by remainder below far from random.
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<size_t>(state >> 33);
  };
  size_t ok = 0;
  for (int i = 0; i < 5000; ++i) {
    std::string line;
    const size_t words = next() % 8;
    // About one piece in five is joined to the text before it without a blank, which produces
    // words the list does not contain: 'e1/5', ',' and 'po7' can become one interface list. With
    // zero words the line is empty, and neither branch below applies to it.
    for (size_t w = 0; w < words; ++w) line += (next() % 5 == 0 ? "" : " ") + pieces[next() % pieces.size()];
    const sh::ParseResult r = sh::parse_line(line, ports);
    if (r.status == sh::ParseResult::kOk) {
      ++ok;
      // This has to be fatal, as the loop below goes through the definition's elements.
      ASSERT_NE(r.command.def, nullptr) << line;
      // A command that parsed carries every value its form names.
      for (const auto& e : r.command.def->elems) {
        if (e.kind == sh::ElemKind::kInterface) {
          EXPECT_TRUE(r.command.has_port) << line;
        }
        if (e.kind == sh::ElemKind::kVlanList) {
          EXPECT_TRUE(r.command.has_vlans) << line;
        }
      }
    } else if (r.status == sh::ParseResult::kError) {
      // A refused line owes the user a message, and one without a line break, however odd the
      // input was.
      EXPECT_FALSE(r.error.empty()) << line;
      EXPECT_EQ(r.error.find('\n'), std::string::npos) << line;
    }
    (void)sh::next_choices(line, ports);
    (void)sh::completions(line, ports);
  }
  // Guards the test itself: if no random line parsed, the checks on successful commands would
  // never have run.
  EXPECT_GT(ok, 0u);
}

// Once the description keyword is complete, the rest of the line is plain text: bars, # and words
// such as interface lose their meaning. Blanks at both ends are trimmed but those within stay, so
// '  a  |  b #c  ' is stored as 'a  |  b #c'. The keyword can be shortened to desc, but des is
// refused.
TEST(DescriptionText, IsTheRestOfTheLineAsTyped) {
  const auto ports = chassis();
  // The expected status decides how text is read: as the complete description after kOk, or as the
  // start of the message after kError.
  struct Case {
    const char* line;
    sh::ParseResult::Status status;
    const char* text;  // or the error's start
  } cases[] = {
      {"interface e1/5 description to spine1 e49", sh::ParseResult::kOk, "to spine1 e49"},
      {"int ethernet 1/5 desc   a  |  b #c  ", sh::ParseResult::kOk, "a  |  b #c"},
      {"interface e1/5 description interface ethernet 1/6 local", sh::ParseResult::kOk,
       "interface ethernet 1/6 local"},
      {"interface e1/5 des x", sh::ParseResult::kError, "unknown word 'des'"},
      {"interface e1/5 description", sh::ParseResult::kError, "incomplete command"},
      {"no interface e1/5 description x", sh::ParseResult::kError, "unexpected 'x'"},
  };
  for (const Case& c : cases) {
    const sh::ParseResult r = sh::parse_line(c.line, ports);
    ASSERT_EQ(r.status, c.status) << c.line << ": " << r.error;
    if (c.status == sh::ParseResult::kOk) {
      EXPECT_EQ(r.command.cmd, sh::Cmd::kSetDescription) << c.line;
      EXPECT_EQ(r.command.text, c.text) << c.line;
      // Shows that the bar in the text started no filter and that a final 'local' was kept as a
      // word of the description, not taken as an option.
      EXPECT_TRUE(r.command.filters.empty() && !r.command.json && !r.command.local) << c.line;
    } else {
      EXPECT_EQ(r.error.rfind(c.text, 0), 0u) << c.line << ": " << r.error;
    }
  }
  // The no form takes a port range but no text, which is why the case above with a trailing x is
  // an error. Here e1/5-6 yields two ports.
  const sh::ParseResult no = sh::parse_line("no int e1/5-6 descr", ports);
  ASSERT_EQ(no.status, sh::ParseResult::kOk) << no.error;
  EXPECT_EQ(no.command.cmd, sh::Cmd::kNoDescription);
  EXPECT_EQ(no.command.port_list.size(), 2u);
  // Within the text anything may follow and the line may end.
  const sh::Choices within = sh::next_choices("interface e1/5 description a | b ", ports);
  // Free text has no next word to suggest, so an empty item list is correct here and must not come
  // with an error.
  EXPECT_TRUE(within.can_end && within.items.empty() && within.error.empty());
}

TEST(Choices, ListWhatMayComeNext) {
  // Reduces the choices to their texts. Comparing whole vectors also fixes the order in which they
  // are offered.
  auto texts = [](const sh::Choices& c) {
    std::vector<std::string> out;
    for (const auto& i : c.items) out.push_back(i.text);
    return out;
  };
  const auto ports = chassis();
  EXPECT_EQ(texts(sh::next_choices("", ports)),
            (std::vector<std::string>{"show", "clear", "set", "shutdown", "no", "interface", "terminal",
                                      "help", "exit", "quit", "watch"}));
  // The trailing blank matters: it ends the word before it, so the question is what may follow.
  // Without it the last word counts as still being typed, and the choices are those that complete
  // it.
  EXPECT_EQ(texts(sh::next_choices("show ", ports)),
            (std::vector<std::string>{"interface", "vlan", "stats-service"}));
  // Texts in angle brackets stand for a value the user has to supply; the others are literal
  // words.
  EXPECT_EQ(texts(sh::next_choices("show interface ", ports)),
            (std::vector<std::string>{"<interface>", "counters", "status"}));
  EXPECT_EQ(texts(sh::next_choices("show vlan counters ", ports)),
            (std::vector<std::string>{"<vlan-list>", "brief", "|"}));
  EXPECT_TRUE(sh::next_choices("show vlan counters ", ports).can_end);
  // A word being typed ends the command only if the command may end with it.
  EXPECT_FALSE(sh::next_choices("show vlan counters 10-1", ports).can_end);
  // Typed as far as 10-1 the range runs backwards and cannot end the command, though another digit
  // may mend it; 10-12 is complete.
  EXPECT_TRUE(sh::next_choices("show vlan counters 10-12", ports).can_end);
  EXPECT_TRUE(sh::next_choices("show vlan co", ports).can_end);  // an abbreviation of counters
  // Here the abbreviation is good, but interface still needs a name or 'all' after it.
  EXPECT_FALSE(sh::next_choices("clear counters inter", ports).can_end);
  EXPECT_EQ(texts(sh::next_choices("show stats-service d", ports)), (std::vector<std::string>{"debug"}));
  EXPECT_EQ(texts(sh::next_choices("watch ", ports)), (std::vector<std::string>{"show", "<1-3600>"}));
  // A wrong word earlier in the line is reported through the error field, so the caller can say
  // why there is nothing useful to offer.
  EXPECT_FALSE(sh::next_choices("show bogus ", ports).error.empty());
}

TEST(Choices, CompleteKeywordsAndInterfaceNames) {
  const auto ports = chassis();
  EXPECT_EQ(sh::completions("sh", ports), (std::vector<std::string>{"show"}));
  EXPECT_EQ(sh::completions("show stats-service event-history s", ports),
            (std::vector<std::string>{"sysevents"}));
  // The typed prefix fits several names, so each is returned in full for the caller to choose
  // from.
  EXPECT_EQ(sh::completions("clear counters interface port", ports),
            (std::vector<std::string>{"port-channel1", "port-channel2", "port-channel3", "port-channel4"}));
  // Short forms complete to full names, in natural order; the last item of a
  // list completes with the items before it kept.
  EXPECT_EQ(sh::completions("show interface e1/1", ports),
            (std::vector<std::string>{"Ethernet1/1", "Ethernet1/10", "Ethernet1/11", "Ethernet1/12",
                                      "Ethernet1/13", "Ethernet1/14", "Ethernet1/15", "Ethernet1/16",
                                      "Ethernet1/17", "Ethernet1/18", "Ethernet1/19"}));
  // The finished item e1/1-4 is returned exactly as typed, neither expanded nor renamed; only the
  // part after the last comma is completed.
  EXPECT_EQ(sh::completions("clear counters interface e1/1-4,po", ports),
            (std::vector<std::string>{"e1/1-4,port-channel1", "e1/1-4,port-channel2", "e1/1-4,port-channel3",
                                      "e1/1-4,port-channel4"}));
  const auto every = sh::completions("show interface e", ports);
  // Keeps the slice of three and the access to index 9 below within bounds.
  ASSERT_GE(every.size(), 12u);
  EXPECT_EQ(std::vector<std::string>(every.begin(), every.begin() + 3),
            (std::vector<std::string>{"Ethernet1/1", "Ethernet1/2", "Ethernet1/3"}));
  // Natural order puts port 10 in tenth place; a plain text sort would have it second, straight
  // after Ethernet1/1.
  EXPECT_EQ(every[9], "Ethernet1/10");
  // Port 4 itself comes first, then 40 to 48. The list stops there because completions come from
  // the port table, which has no port 49.
  EXPECT_EQ(sh::completions("show interface ethernet2/4", ports),
            (std::vector<std::string>{"Ethernet2/4", "Ethernet2/40", "Ethernet2/41", "Ethernet2/42",
                                      "Ethernet2/43", "Ethernet2/44", "Ethernet2/45", "Ethernet2/46",
                                      "Ethernet2/47", "Ethernet2/48"}));
}

}  // namespace
