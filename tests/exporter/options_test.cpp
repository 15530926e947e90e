// The exporter's command line and its listen address. The VLAN list syntax
// is the front ends' shared one (tests/frontend).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "options.h"

using namespace tallix::exporter;

namespace {

// Puts a program name in front, because parse_options takes a count and an array laid out like
// main's, with the options starting at index 1. The vector is passed by value, so the insertion
// changes only this copy. Unlike main's argv, the array has no null pointer after its last
// element, so the count alone marks its end.
std::optional<Options> parse(std::vector<const char*> args, std::string* error) {
  args.insert(args.begin(), "tallix-exporter");
  return parse_options(static_cast<int>(args.size()), args.data(), error);
}

}  // namespace

TEST(Options, DefaultsServeTheDaemonOfTheDefaultRunDirectoryOnLoopback) {
  std::string error;
  auto o = parse({}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->source.options.daemon);
  EXPECT_EQ(o->source.options.run_dir, "");
  // listen_addresses supplies the loopback default when no address was given. The size is asserted
  // first because ASSERT ends the test on failure, before [0] could index an empty list.
  ASSERT_EQ(listen_addresses(*o).size(), 1u);
  EXPECT_EQ(listen_addresses(*o)[0].host, "127.0.0.1");
  EXPECT_EQ(listen_addresses(*o)[0].port, kDefaultPort);
  EXPECT_EQ(o->telemetry_path, "/metrics");
  // Unset, not an empty list: without --vlans the optional holds nothing.
  EXPECT_FALSE(o->vlans);
}

TEST(Options, EveryOptionReachesItsField) {
  std::string error;
  // The values differ from the defaults, so an option that was parsed but not stored would show.
  // The brackets around ::1 only separate the address from the port and are gone from host, port 0
  // is accepted, and 10-12 expands to 10, 11, 12 with both ends included.
  auto o = parse({"--connect", "/run/x", "--listen", "[::1]:0", "--vlans", "1,10-12", "--vlan-refresh", "5",
                  "--max-connections", "3"},
                 &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->source.options.daemon);
  EXPECT_EQ(o->source.options.run_dir, "/run/x");
  ASSERT_EQ(o->listen.size(), 1u);
  EXPECT_EQ(o->listen[0].host, "::1");
  EXPECT_EQ(o->listen[0].port, 0);
  EXPECT_EQ(*o->vlans, (std::vector<uint32_t>{1, 10, 11, 12}));
  EXPECT_EQ(o->vlan_refresh, std::chrono::seconds(5));
  EXPECT_EQ(o->max_connections, 3u);

  // The word after --connect is itself an option here, so it must not be swallowed as the run
  // directory; --listen still has to take effect.
  o = parse({"--connect", "--listen", "localhost:9000"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(o->source.options.run_dir, "");  // the directory is optional
  ASSERT_EQ(o->listen.size(), 1u);
  EXPECT_EQ(o->listen[0].host, "localhost");

  // --web.listen-address is repeatable, --listen its alias; each adds one.
  o = parse({"--web.listen-address", "127.0.0.1:9000", "--listen", "[::1]:9001", "--web.listen-address",
             "0.0.0.0:0", "--web.telemetry-path", "/prom/tallix.metrics"},
            &error);
  ASSERT_TRUE(o) << error;
  // Exactly three: the addresses given replace the loopback default rather than add to it, and
  // they keep their command-line order across both spellings.
  ASSERT_EQ(o->listen.size(), 3u);
  EXPECT_EQ(o->listen[1].host, "::1");
  EXPECT_EQ(o->listen[1].port, 9001);
  EXPECT_EQ(o->listen[2].host, "0.0.0.0");
  EXPECT_EQ(o->telemetry_path, "/prom/tallix.metrics");

  // A writable array, since mkstemp replaces the X's in place with the name it picked. It also
  // creates and opens the file; the descriptor is closed at once because the content is written by
  // name below.
  char chassis[] = "/tmp/tallix-exporter-chassis-XXXXXX";
  const int fd = mkstemp(chassis);
  ASSERT_GE(fd, 0);
  close(fd);
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file, so the line is on disk before parse runs.
  std::ofstream(chassis) << "ethernet 1 1-4 10G\n";
  o = parse({"--embedded", "--chassis", chassis, "--seed", "9"}, &error);
  // Removed before the assertions, so that a failing ASSERT does not leave the file behind. The
  // checks below need only its name.
  std::remove(chassis);
  ASSERT_TRUE(o) << error;
  EXPECT_FALSE(o->source.options.daemon);
  EXPECT_EQ(o->source.options.chassis_file, chassis);
  EXPECT_EQ(o->source.options.seed, 9u);
}

// One refused command line. error_has is a fragment that must occur somewhere in the message, not
// the whole text.
struct BadCase {
  const char* name;
  std::vector<const char*> args;
  const char* error_has;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case's name for the
// parameter; without it a failure would show the struct as raw bytes.
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }

class BadCommandLine : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadCommandLine, IsRefusedWithAReason) {
  std::string error;
  EXPECT_FALSE(parse(GetParam().args, &error));
  EXPECT_NE(error.find(GetParam().error_has), std::string::npos) << error;
}

// Several values sit just past a limit: port 65536 is one more than 16 bits hold, and VLAN 4095 is
// one above the highest id accepted. "::1:80" is refused because without brackets the port cannot
// be told from the address. The names become part of the test names, so they must be unique and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Args, BadCommandLine,
    ::testing::Values(
        BadCase{"unknown", {"--verbose"}, "unknown option '--verbose'"},
        BadCase{"missing_value", {"--listen"}, "--listen needs an address"},
        BadCase{"no_port", {"--listen", "127.0.0.1"}, "ADDR:PORT"},
        BadCase{"port_too_big", {"--listen", "127.0.0.1:65536"}, "ADDR:PORT"},
        BadCase{"bare_ipv6", {"--listen", "::1:80"}, "ADDR:PORT"},
        BadCase{"bad_listen_address", {"--web.listen-address", "9417"}, "ADDR:PORT"},
        BadCase{"root_as_telemetry_path", {"--web.telemetry-path", "/"}, "is not a path"},
        BadCase{"relative_telemetry_path", {"--web.telemetry-path", "metrics"}, "is not a path"},
        BadCase{"query_in_telemetry_path", {"--web.telemetry-path", "/m?x"}, "is not a path"},
        BadCase{"regex_in_telemetry_path", {"--web.telemetry-path", "/m.*"}, "is not a path"},
        BadCase{"bad_vlans", {"--vlans", "1,4095"}, "--vlans"},
        BadCase{"zero_refresh", {"--vlan-refresh", "0"}, "--vlan-refresh"},
        BadCase{"zero_connections", {"--max-connections", "0"}, "--max-connections"},
        BadCase{"both_modes", {"--embedded", "--connect"}, "exclude each other"},
        BadCase{"include_that_does_not_compile",
                {"--collector.interfaces.include", "Ethernet1/(1"},
                "--collector.interfaces.include: 'Ethernet1/(1' is not a regular expression"},
        BadCase{"exclude_that_does_not_compile",
                {"--collector.interfaces.exclude", "[a-"},
                "--collector.interfaces.exclude: '[a-' is not a regular expression"},
        BadCase{"include_and_exclude",
                {"--collector.interfaces.include", "^E", "--collector.interfaces.exclude", "7$"},
                "cannot be given together"},
        // Made-up traffic only when asked for by name.
        BadCase{"seed_without_embedded", {"--seed", "1"}, "--seed: for the embedded switch"}),
    [](const auto& info) { return std::string(info.param.name); });

// Collectors are bits in a mask that starts with interfaces and vlans set. For example,
// --collector.disable-defaults followed by --collector.vlans drops both defaults and leaves the
// vlans bit alone, while --no-collector.interfaces followed by --collector.interfaces ends with
// the starting mask again.
TEST(Options, CollectorFlagsTurnCollectorsOnAndOffTheLastOneWinning) {
  struct Case {
    std::vector<const char*> args;
    uint32_t collectors;
  };
  const Case cases[] = {
      {{}, kInterfacesCollector | kVlansCollector},
      {{"--collector.averages"}, kInterfacesCollector | kVlansCollector | kAveragesCollector},
      {{"--no-collector.vlans"}, kInterfacesCollector},
      {{"--collector.disable-defaults", "--collector.vlans"}, kVlansCollector},
      {{"--no-collector.interfaces", "--collector.interfaces"}, kInterfacesCollector | kVlansCollector},
      {{"--collector.averages", "--no-collector.averages"}, kInterfacesCollector | kVlansCollector},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse(c.args, &error);
    ASSERT_TRUE(o) << error;
    // The first case has no arguments, so args[0] may be read for the failure message only after
    // the empty check.
    EXPECT_EQ(o->collectors, c.collectors) << (c.args.empty() ? "" : c.args[0]);
  }
  // Disabling the defaults without turning a collector on leaves an empty mask, which is an error
  // and not an exporter with nothing to serve.
  std::string error;
  EXPECT_FALSE(parse({"--collector.disable-defaults"}, &error));
  EXPECT_NE(error.find("every collector is off"), std::string::npos) << error;
  EXPECT_FALSE(parse({"--collector.cpu"}, &error));
  EXPECT_NE(error.find("unknown option '--collector.cpu'"), std::string::npos) << error;
}

// The expression is searched for within the name, so "1/1" also keeps Ethernet1/10, and only ^ and
// $ pin it down. Excluding "/1$" drops Ethernet1/1 and Ethernet2/1 but keeps port-channel1, whose
// final 1 has no slash before it.
TEST(Options, InterfaceFiltersMatchAnywhereInTheNameAsTheHostExportersDo) {
  struct Case {
    const char* option;
    const char* regex;
    std::vector<std::string> kept;  // of Ethernet1/1, Ethernet1/10, Ethernet2/1, port-channel1
  };
  const Case cases[] = {
      {"--collector.interfaces.include", "^Ethernet1/", {"Ethernet1/1", "Ethernet1/10"}},
      {"--collector.interfaces.include", "1/1", {"Ethernet1/1", "Ethernet1/10"}},  // unanchored
      {"--collector.interfaces.include", "^Ethernet1/1$", {"Ethernet1/1"}},
      {"--collector.interfaces.exclude", "^port-channel", {"Ethernet1/1", "Ethernet1/10", "Ethernet2/1"}},
      {"--collector.interfaces.exclude", "/1$", {"Ethernet1/10", "port-channel1"}},
  };
  for (const Case& c : cases) {
    std::string error;
    auto o = parse({c.option, c.regex}, &error);
    ASSERT_TRUE(o) << error;
    std::vector<std::string> kept;
    // Names are collected in this order and compared as vectors, so each expected list must follow
    // it too.
    for (const char* name : {"Ethernet1/1", "Ethernet1/10", "Ethernet2/1", "port-channel1"})
      if (o->port_filter.keeps(name)) kept.emplace_back(name);
    EXPECT_EQ(kept, c.kept) << c.option << " " << c.regex;
  }
  std::string error;
  // With neither include nor exclude given, the filter lets names through.
  auto o = parse({}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->port_filter.keeps("anything"));
  EXPECT_FALSE(o->created_samples);  // Prometheus stores each _created sample as a series
  o = parse({"--openmetrics.created-samples"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_TRUE(o->created_samples);
}

// The input is out of order and overlaps itself: 11 already lies inside 10-12 and 1 appears twice,
// yet each id comes out once, in ascending order.
TEST(Options, VlanListIsMergedIntoAscendingIds) {
  std::string error;
  auto o = parse({"--vlans", "4094,1,10-12,11,1"}, &error);
  ASSERT_TRUE(o) << error;
  EXPECT_EQ(*o->vlans, (std::vector<uint32_t>{1, 10, 11, 12, 4094}));
  EXPECT_FALSE(parse({"--vlans", "10,,11"}, &error));
  // Compared whole, unlike the fragments above, so any rewording of the message must be made here
  // too. The reported position is the rest of the input where an id was expected: after "10," that
  // is ",11".
  EXPECT_EQ(error,
            "--vlans: bad VLAN list '10,,11': missing VLAN id at ',11'; expected VLAN ids 1-4094 and ranges, "
            "e.g. 10-11,20");
}
