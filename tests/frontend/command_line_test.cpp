// The programs' one option parser: how values are found, what is refused
// and how, and the help written from the same table.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tallix_frontend/command_line.h"

namespace fe = tallix::frontend;

namespace {

// What a command line set, as text: "c=a c=b json connect=[] seed=5".
struct Seen {
  std::vector<std::string> events;
  std::string text() const {
    std::string t;
    for (const auto& e : events) t += (t.empty() ? "" : " ") + e;
    return t;
  }
};

fe::CommandLine table(Seen* seen) {
  auto record = [seen](const char* name) {
    return [seen, name](std::string_view v, std::string*) {
      seen->events.emplace_back(std::string(name) + "=[" + std::string(v) + "]");
      return true;
    };
  };
  fe::CommandLine t;
  t.value("command", 'c', "COMMAND", "a command", "run COMMAND", record("c"))
      .flag("json", 0, "JSON output", [seen] { seen->events.emplace_back("json"); })
      .optional_value("connect", "DIR", "a daemon\nin DIR", record("connect"))
      .value("seed", 0, "N", "a number", "the seed",
             [seen](std::string_view v, std::string* error) {
               if (v != "5") {
                 *error = "--seed needs a number, not '" + std::string(v) + "'";
                 return false;
               }
               seen->events.emplace_back("seed=5");
               return true;
             })
      .unknown_hint(" (see --help)");
  return t;
}

struct Case {
  std::vector<const char*> args;
  bool ok;
  std::string result;  // what was set, or the error
};

}  // namespace

TEST(CommandLine, FindsValuesAndRefusesWithOneLine) {
  const Case cases[] = {
      {{}, true, ""},
      {{"-c", "show vlan", "--command", "help"}, true, "c=[show vlan] c=[help]"},
      {{"--command=a=b", "-c", "-x"}, true, "c=[a=b] c=[-x]"},  // a required value may start with '-'
      {{"--json", "--seed", "5"}, true, "json seed=5"},
      {{"--connect"}, true, "connect=[]"},
      {{"--connect", "/run/d", "--json"}, true, "connect=[/run/d] json"},
      {{"--connect", "--json"}, true, "connect=[] json"},
      {{"--connect", "-c", "x"}, true, "connect=[] c=[x]"},
      {{"--connect=/run/d"}, true, "connect=[/run/d]"},
      {{"--connect="}, true, "connect=[]"},
      {{"-c"}, false, "-c needs a command"},
      {{"--json", "--command"}, false, "--command needs a command"},
      {{"--seed", "x"}, false, "--seed needs a number, not 'x'"},
      {{"--seed=x"}, false, "--seed needs a number, not 'x'"},
      {{"--json=1"}, false, "--json takes no value"},
      {{"--bogus"}, false, "unknown option '--bogus' (see --help)"},
      {{"--bogus=1"}, false, "unknown option '--bogus=1' (see --help)"},
      {{"--js"}, false, "unknown option '--js' (see --help)"},  // no abbreviations
      {{"-cx"}, false, "unknown option '-cx' (see --help)"},
      {{"show"}, false, "unknown option 'show' (see --help)"},
      {{"-"}, false, "unknown option '-' (see --help)"},
      {{"--"}, false, "unknown option '--' (see --help)"},
  };
  for (const Case& c : cases) {
    Seen seen;
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    const bool ok = table(&seen).parse(static_cast<int>(argv.size()), argv.data(), &error);
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(ok, c.ok) << joined << error;
    EXPECT_EQ(ok ? seen.text() : error, c.result) << joined;
  }
}

TEST(CommandLine, HelpLinesUpInOneColumn) {
  Seen seen;
  EXPECT_EQ(table(&seen).help(),
            "  -c, --command COMMAND  run COMMAND\n"
            "  --json                 JSON output\n"
            "  --connect [DIR]        a daemon\n"
            "                         in DIR\n"
            "  --seed N               the seed\n");
}

TEST(CommandLine, WriteHelpReportsAFailedWrite) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(fe::write_help(full, "usage: prog\n", "prog"), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "prog: cannot write standard output: No space left on device\n");
  std::fclose(full);

  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(fe::write_help(file, "usage: prog\n", "prog"), 0);
  std::rewind(file);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "usage: prog\n");
  std::fclose(file);
}
