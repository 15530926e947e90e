// The agent's command line.
#include <gtest/gtest.h>

#include "options.h"

namespace tallix::snmp {
namespace {

using Outcome = ParseResult::Outcome;

TEST(Options, DefaultsConnectToTheDaemonsDefaultRunDirectory) {
  ParseResult r = parse_options({});
  ASSERT_EQ(r.outcome, Outcome::kRun) << r.text;
  EXPECT_TRUE(r.options.source.daemon);
  EXPECT_EQ(r.options.source.run_dir, "");
  EXPECT_EQ(r.options.agentx.socket, "");
  EXPECT_EQ(r.options.agentx.ping_interval_s, 5);
  EXPECT_EQ(r.options.cache_time, std::chrono::milliseconds(1000));
}

TEST(Options, AcceptedCommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool embedded;
    std::string run_dir, socket, chassis;
    long long cache_ms;
    int ping;
  } cases[] = {
      {{"--connect"}, false, "", "", "", 1000, 5},
      {{"--connect", "/tmp/lab"}, false, "/tmp/lab", "", "", 1000, 5},
      {{"--embedded", "--chassis", "c.txt"}, true, "", "", "c.txt", 1000, 5},
      {{"-x", "/run/agentx", "--cache-time", "0.25", "--ping-interval", "2"},
       false,
       "",
       "/run/agentx",
       "",
       250,
       2},
      {{"--agentx-socket", "tcp:127.0.0.1:705", "--cache-time", "0"},
       false,
       "",
       "tcp:127.0.0.1:705",
       "",
       0,
       5},
  };
  for (const Case& c : cases) {
    ParseResult r = parse_options(c.args);
    ASSERT_EQ(r.outcome, Outcome::kRun) << c.args[0] << ": " << r.text;
    EXPECT_EQ(!r.options.source.daemon, c.embedded) << c.args[0];
    EXPECT_EQ(r.options.source.run_dir, c.run_dir) << c.args[0];
    EXPECT_EQ(r.options.source.chassis_file, c.chassis) << c.args[0];
    EXPECT_EQ(r.options.agentx.socket, c.socket) << c.args[0];
    EXPECT_EQ(r.options.cache_time.count(), c.cache_ms) << c.args[0];
    EXPECT_EQ(r.options.agentx.ping_interval_s, c.ping) << c.args[0];
  }
}

TEST(Options, RefusedCommandLines) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--connect", "/tmp/lab", "--embedded"},
           {"--chassis", "c.txt"},  // only for the embedded switch
           {"--cache-time", "-1"},
           {"--cache-time", "soon"},
           {"--ping-interval", "0"},
           {"--bogus"},
           {"stray"},
       }) {
    ParseResult r = parse_options(args);
    EXPECT_EQ(r.outcome, Outcome::kError) << args[0];
    EXPECT_FALSE(r.text.empty()) << args[0];
  }
}

TEST(Options, HelpListsEveryOption) {
  ParseResult r = parse_options({"--help"});
  ASSERT_EQ(r.outcome, Outcome::kHelp);
  for (const char* opt :
       {"--agentx-socket", "--connect", "--embedded", "--chassis", "--cache-time", "--ping-interval"}) {
    EXPECT_NE(r.text.find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace tallix::snmp
