// The agent's command line.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "options.h"

namespace tallix::snmp {
namespace {

// A chassis file that parses: --chassis reads it when the line is read.
const std::string& chassis_file() {
  // Built on the first call; later calls return the same path, so the tests share one file.
  static const std::string path = [] {
    char name[] = "/tmp/tallix-agent-chassis-XXXXXX";
    // mkstemp fills in the X's of `name` and creates the file. The descriptor is not needed, as
    // the stream below opens the file by name.
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    // The temporary stream is flushed and closed at the end of this statement, so the content is
    // there before a parse reads it.
    std::ofstream(name) << "ethernet 1 1-4 10G\n";
    std::atexit([] { unlink(chassis_file().c_str()); });
    return std::string(name);
  }();
  return path;
}

using Outcome = ParseResult::Outcome;

TEST(Options, DefaultsConnectToTheDaemonsDefaultRunDirectory) {
  ParseResult r = parse_options({});
  ASSERT_EQ(r.outcome, Outcome::kRun) << r.text;
  EXPECT_TRUE(r.options.source.options.daemon);
  // With no arguments the directory and the socket stay empty; the parser does not fill in a path.
  EXPECT_EQ(r.options.source.options.run_dir, "");
  EXPECT_EQ(r.options.agentx.socket, "");
  EXPECT_EQ(r.options.agentx.ping_interval_s, 5);
  EXPECT_EQ(r.options.cache_time, std::chrono::milliseconds(1000));
}

TEST(Options, AcceptedCommandLines) {
  // `embedded` is compared with the inverse of the daemon flag. The cache time is given in seconds
  // and kept in milliseconds, so 0.25 becomes 250, and 0 is accepted.
  struct Case {
    std::vector<std::string> args;
    bool embedded;
    std::string run_dir, socket, chassis;
    long long cache_ms;
    int ping;
  } cases[] = {
      {{"--connect"}, false, "", "", "", 1000, 5},
      {{"--connect", "/tmp/lab"}, false, "/tmp/lab", "", "", 1000, 5},
      {{"--embedded", "--chassis", chassis_file()}, true, "", "", chassis_file(), 1000, 5},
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
    // A refused line ends the test here and shows the parser's message, since its options would
    // say nothing about the row.
    ASSERT_EQ(r.outcome, Outcome::kRun) << c.args[0] << ": " << r.text;
    EXPECT_EQ(!r.options.source.options.daemon, c.embedded) << c.args[0];
    EXPECT_EQ(r.options.source.options.run_dir, c.run_dir) << c.args[0];
    EXPECT_EQ(r.options.source.options.chassis_file, c.chassis) << c.args[0];
    EXPECT_EQ(r.options.agentx.socket, c.socket) << c.args[0];
    EXPECT_EQ(r.options.cache_time.count(), c.cache_ms) << c.args[0];
    EXPECT_EQ(r.options.agentx.ping_interval_s, c.ping) << c.args[0];
  }
}

TEST(Options, RefusedCommandLines) {
  // The --chassis row names a file that parses, so its refusal comes from the missing --embedded
  // and not from the file. 0 is refused as a ping interval, though it is a valid cache time.
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--connect", "/tmp/lab", "--embedded"},
           {"--chassis", chassis_file()},  // only for the embedded switch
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
  EXPECT_EQ(parse_options({"--help"}).outcome, Outcome::kHelp);
  EXPECT_EQ(parse_options({"--version"}).outcome, Outcome::kVersion);
  const std::string help = usage_text();
  // A substring search: it checks that the name appears, not how it is described.
  for (const char* opt : {"--agentx-socket", "--connect", "--embedded", "--chassis", "--seed", "--cache-time",
                          "--ping-interval", "--help", "--version"}) {
    EXPECT_NE(help.find(opt), std::string::npos) << opt;
  }
}

}  // namespace
}  // namespace tallix::snmp
