// Every program refuses the same bad command line at start in the same way:
// exit status 2 and one line, "PROGRAM: OPTION: WHY" (nothing on standard
// output, nothing started); and every program answers --version with the
// build's version.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"

namespace t = tallix::test;
using namespace std::chrono_literals;

namespace {

struct Program {
  const char* name;
  const char* path;
  // An option that takes a time in seconds; nullptr: the program has none.
  const char* duration_option;
  // Where it reaches a daemon's run directory.
  const char* run_dir_option;
};

const std::vector<Program>& programs() {
  static const std::vector<Program> all = {
#ifdef TALLIX_SHELL_PATH
      {"tallix", TALLIX_SHELL_PATH, nullptr, "--connect"},
#endif
#ifdef TALLIX_STATSD_PATH
      {"tallix-statsd", TALLIX_STATSD_PATH, "--idle-timeout", "--run-dir"},
#endif
#ifdef TALLIX_EXPORTER_PATH
      {"tallix-exporter", TALLIX_EXPORTER_PATH, "--vlan-refresh", "--connect"},
#endif
#ifdef TALLIX_SNMP_AGENT_PATH
      {"tallix-snmp-agent", TALLIX_SNMP_AGENT_PATH, "--cache-time", "--connect"},
#endif
  };
  return all;
}

class ProgramOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = t::make_temp_dir("tallix-options");
    ASSERT_FALSE(dir_.empty());
    std::ofstream(dir_ + "/bad.chassis") << "ethernet 1 1-4 10G\nlinecard 9\n";
    std::ofstream(dir_ + "/a-file") << "not a directory\n";
  }
  void TearDown() override { t::remove_tree(dir_); }

  // The program's whole output (standard output and error) and status.
  int run(const Program& p, std::vector<std::string> args, std::string* out) {
    args.insert(args.begin(), p.path);
    return t::run_command(args, 30s, out);
  }

  std::string dir_;
};

TEST_F(ProgramOptions, BadInputIsRefusedAtStartInOneLineWithStatus2) {
#ifndef TALLIX_TEST_UNDER_EMULATOR
  ASSERT_EQ(programs().size(), 4u) << "a program is left out of this build";
#endif
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    const std::string P = p.name;
    struct Case {
      std::vector<std::string> args;
      std::string line;  // the whole output; a trailing '*' matches any rest of the line
    };
    std::vector<Case> cases = {
        {{"--chassis", "/dev/zero"}, P + ": --chassis: /dev/zero: is not a regular file (a chassis file is)"},
        {{"--chassis", dir_}, P + ": --chassis: " + dir_ + ": is a directory, not a chassis file"},
        {{"--chassis", dir_ + "/missing"},
         P + ": --chassis: cannot open " + dir_ + "/missing: No such file or directory"},
        {{"--chassis", dir_ + "/bad.chassis"}, P + ": --chassis: " + dir_ + "/bad.chassis: line 2: *"},
        {{"--seed", "-5"}, P + ": --seed: '-5' is not a seed: a whole number from 0 to 18446744073709551615"},
        {{"--seed"}, P + ": --seed needs a number"},
        {{"--bogus"}, P + ": unknown option '--bogus' (" + P + " --help lists them)"},
        {{"--help=yes"}, P + ": --help takes no value"},
        {{p.run_dir_option, dir_ + "/a-file"},
         P + ": " + p.run_dir_option + ": " + dir_ + "/a-file: is not a directory"},
    };
    if (p.duration_option != nullptr)
      cases.push_back({{p.duration_option, "soon"}, P + ": " + p.duration_option + ": 'soon' is not *"});
    for (const Case& c : cases) {
      std::string joined;
      for (const auto& a : c.args) joined += a + " ";
      SCOPED_TRACE(joined);
      std::string out;
      const auto t0 = std::chrono::steady_clock::now();
      EXPECT_EQ(run(p, c.args, &out), 2) << out;
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);  // refused, not started and stopped
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(out.back(), '\n') << out;
      EXPECT_EQ(out.find('\n'), out.size() - 1) << "more than one line:\n" << out;
      if (c.line.back() == '*')
        EXPECT_EQ(out.substr(0, c.line.size() - 1), c.line.substr(0, c.line.size() - 1)) << out;
      else
        EXPECT_EQ(out, c.line + "\n");
    }
  }
}

// What only one side of the switch takes: the embedded switch's chassis and
// seed with a daemon, both sides at once.
TEST_F(ProgramOptions, TheEmbeddedSwitchsOptionsAreRefusedWithADaemon) {
  const std::string good = dir_ + "/good.chassis";
  std::ofstream(good) << "ethernet 1 1-4 10G\n";
  for (const Program& p : programs()) {
    if (std::string(p.run_dir_option) != "--connect") continue;  // the daemon serves its own chassis
    SCOPED_TRACE(p.name);
    const std::string P = p.name;
    const struct {
      std::vector<std::string> args;
      std::string line;
    } cases[] = {
        {{"--connect", dir_, "--chassis", good},
         P + ": --chassis: for the embedded switch (--embedded); a daemon's chassis and traffic are its own"},
        {{"--seed", "3", "--connect"},
         P + ": --seed: for the embedded switch (--embedded); a daemon's chassis and traffic are its own"},
        {{"--embedded", "--connect", dir_}, P + ": --connect and --embedded exclude each other"},
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args[0] + " " + c.args[1]);
      std::string out;
      EXPECT_EQ(run(p, c.args, &out), 2) << out;
      EXPECT_EQ(out, c.line + "\n");
    }
  }
}

#ifdef TALLIX_SHELL_PATH
// TALLIX_XPORT=socket selects the daemon only where the command line did
// not choose: --embedded, --chassis or --seed keep the shell's exchanges
// with its own switch (no daemon runs here).
TEST_F(ProgramOptions, TheCommandLinesChoiceOfSwitchOutweighsTheEnvironment) {
  const std::string good = dir_ + "/good.chassis";
  std::ofstream(good) << "ethernet 1 1-4 10G\nvlan 10\n";
  t::ChildOptions env;
  env.env = {"TALLIX_XPORT=socket", "TALLIX_RUN_DIR=" + dir_};
  for (const std::vector<std::string>& choice :
       {std::vector<std::string>{"--embedded"}, {"--seed", "3"}, {"--chassis", good}}) {
    SCOPED_TRACE(choice[0]);
    std::vector<std::string> argv = {TALLIX_SHELL_PATH, "--manual-clock", "-c", "show vlan counters 10"};
    argv.insert(argv.begin() + 1, choice.begin(), choice.end());
    const t::RunResult run = t::run_program(argv, 30s, env);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Vlan Id"), std::string::npos) << run.out;
  }
  // Without a choice the environment's daemon is asked, and is not there.
  const t::RunResult run = t::run_program({TALLIX_SHELL_PATH, "-c", "show vlan counters 10"}, 30s, env);
  EXPECT_EQ(run.status, 1) << run.out;
}
#endif

TEST_F(ProgramOptions, VersionIsTheBuildsInVersionAndHelp) {
  for (const Program& p : programs()) {
    SCOPED_TRACE(p.name);
    std::string out;
    EXPECT_EQ(run(p, {"--version"}, &out), 0) << out;
    EXPECT_EQ(out, std::string(p.name) + " " TALLIX_PROJECT_VERSION "\n");
    EXPECT_EQ(run(p, {"--help"}, &out), 0) << out;
    EXPECT_NE(out.find("--version"), std::string::npos) << out;
    EXPECT_NE(out.find(TALLIX_PROJECT_VERSION), std::string::npos) << out;
  }
}

}  // namespace
