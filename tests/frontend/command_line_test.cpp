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
  // Kept in the order the setters ran, repeats included, because the cases compare the joined
  // text: the same options in another order would give a different string.
  std::vector<std::string> events;
  std::string text() const {
    std::string t;
    for (const auto& e : events) t += (t.empty() ? "" : " ") + e;
    return t;
  }
};

// The setters in the returned table hold the bare seen pointer, so the Seen passed in must outlive
// both the table and any parse made with it.
fe::CommandLine table(Seen* seen) {
  auto record = [seen](const char* name) {
    // Copies name into the inner lambda, since the parameter of record is gone by the time an
    // option is parsed. Only the pointer is copied, which holds because the callers pass string
    // literals.
    return [seen, name](std::string_view v, std::string*) {
      // The brackets make an empty value visible: --connect with nothing after it records
      // "connect=[]", which a bare name would not tell apart from a flag.
      seen->events.emplace_back(std::string(name) + "=[" + std::string(v) + "]");
      return true;
    };
  };
  fe::CommandLine t("prog");
  // The fourth argument is the noun of the missing-value error ("-c needs a command"), the fifth
  // the help text. Both spellings share one setter, so -c and --command record the same "c=[...]"
  // event.
  t.value("command", 'c', "COMMAND", "a command", "run COMMAND", record("c"))
      .flag("json", 0, "JSON output", [seen] { seen->events.emplace_back("json"); })
      .optional_value("connect", "DIR", "a daemon\nin DIR", record("connect"))
      .value("seed", 0, "N", "a number", "the seed",
             [seen](std::string_view v, std::string* why) {
               // The setter gives only the reason. The expected line "--seed: 'x' is not 5" shows
               // the parser putting the option in front of it, the same for "--seed x" and
               // "--seed=x".
               if (v != "5") {
                 *why = "'" + std::string(v) + "' is not 5";
                 return false;
               }
               seen->events.emplace_back("seed=5");
               return true;
             })
      .then_check([seen](std::string* why) {
        // Judges the options together, which no single setter can do. It refuses only when the
        // whole record is exactly two json events, and its message reaches the error without an
        // option name in front.
        if (seen->text() != "json json") return true;
        *why = "--json once is enough";
        return false;
      });
  return t;
}

using Verdict = fe::CommandLine::Verdict;

struct Case {
  std::vector<const char*> args;
  Verdict verdict;
  // For kRun, kHelp and kVersion this is the text of the recorded events, and for kRefused the
  // exact error line.
  std::string result;  // what was set, or the error
};

}  // namespace

TEST(CommandLine, FindsValuesAndRefusesWithOneLine) {
  // The --connect rows fix how an optional value is found: "/run/d" is taken, but a next word
  // starting with '-' is left to be parsed as an option. The --help and --version rows show that
  // parsing goes on after them: a later --json is still recorded, and a later --bogus still
  // refuses the line.
  const Case cases[] = {
      {{}, Verdict::kRun, ""},
      {{"-c", "show vlan", "--command", "help"}, Verdict::kRun, "c=[show vlan] c=[help]"},
      {{"--command=a=b", "-c", "-x"},
       Verdict::kRun,
       "c=[a=b] c=[-x]"},  // a required value may start with '-'
      {{"--json", "--seed", "5"}, Verdict::kRun, "json seed=5"},
      {{"--connect"}, Verdict::kRun, "connect=[]"},
      {{"--connect", "/run/d", "--json"}, Verdict::kRun, "connect=[/run/d] json"},
      {{"--connect", "--json"}, Verdict::kRun, "connect=[] json"},
      {{"--connect", "-c", "x"}, Verdict::kRun, "connect=[] c=[x]"},
      {{"--connect=/run/d"}, Verdict::kRun, "connect=[/run/d]"},
      {{"--connect="}, Verdict::kRun, "connect=[]"},
      {{"-c"}, Verdict::kRefused, "-c needs a command"},
      {{"--json", "--command"}, Verdict::kRefused, "--command needs a command"},
      {{"--seed", "x"}, Verdict::kRefused, "--seed: 'x' is not 5"},
      {{"--seed=x"}, Verdict::kRefused, "--seed: 'x' is not 5"},
      {{"--json=1"}, Verdict::kRefused, "--json takes no value"},
      {{"--bogus"}, Verdict::kRefused, "unknown option '--bogus' (prog --help lists them)"},
      {{"--bogus=1"}, Verdict::kRefused, "unknown option '--bogus=1' (prog --help lists them)"},
      {{"--js"}, Verdict::kRefused, "unknown option '--js' (prog --help lists them)"},  // no abbreviations
      {{"-cx"}, Verdict::kRefused, "unknown option '-cx' (prog --help lists them)"},
      {{"show"}, Verdict::kRefused, "unknown option 'show' (prog --help lists them)"},
      {{"-"}, Verdict::kRefused, "unknown option '-' (prog --help lists them)"},
      {{"--"}, Verdict::kRefused, "unknown option '--' (prog --help lists them)"},
      {{"--json", "--json"}, Verdict::kRefused, "--json once is enough"},
      {{"--help", "--json"}, Verdict::kHelp, "json"},
      {{"-h", "--version"}, Verdict::kHelp, ""},
      {{"--version"}, Verdict::kVersion, ""},
      {{"--version", "--bogus"}, Verdict::kRefused, "unknown option '--bogus' (prog --help lists them)"},
      {{"--help=1"}, Verdict::kRefused, "--help takes no value"},
  };
  for (const Case& c : cases) {
    // Fresh for each case, or events from an earlier row would show up in the next one's text.
    Seen seen;
    // Slot 0 is the program's name, as in main, and must not be read as an option. There is no
    // null pointer at the end, so the count passed to parse is the only limit.
    std::vector<const char*> argv = {"prog"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    std::string error;
    const Verdict verdict = table(&seen).parse(static_cast<int>(argv.size()), argv.data(), &error);
    std::string joined;
    for (const char* a : c.args) joined += std::string(a) + " ";
    EXPECT_EQ(verdict, c.verdict) << joined << error;
    // A refused line is judged by its error alone; what the setters recorded before the refusal is
    // not checked.
    EXPECT_EQ(verdict != Verdict::kRefused ? seen.text() : error, c.result) << joined;
  }
}

TEST(CommandLine, HelpLinesUpInOneColumn) {
  Seen seen;
  // The longest left side, "-c, --command COMMAND", sets the column: 2 spaces of indent, 21
  // characters and a gap of 2 put every text at offset 25. A newline inside a help text continues
  // at that same offset, and an optional value is shown in square brackets.
  EXPECT_EQ(table(&seen).help(),
            "  -c, --command COMMAND  run COMMAND\n"
            "  --json                 JSON output\n"
            "  --connect [DIR]        a daemon\n"
            "                         in DIR\n"
            "  --seed N               the seed\n"
            "  -h, --help             this text\n"
            "  --version              print the program's name and version, " +
                std::string(fe::version()) + "\n");
  EXPECT_EQ(fe::version_text("prog"), "prog " + std::string(fe::version()) + "\n");
}

TEST(CommandLine, WriteHelpReportsAFailedWrite) {
  // Linux opens this device normally but fails writes with ENOSPC. A text this short stays in the
  // stdio buffer, so the error appears only if write_help flushes before it returns.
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
  // Moves back to the start; C also requires a reposition or flush between writing and reading one
  // stream.
  std::rewind(file);
  char line[32] = {};
  ASSERT_NE(std::fgets(line, sizeof line, file), nullptr);
  EXPECT_STREQ(line, "usage: prog\n");
  std::fclose(file);
}
