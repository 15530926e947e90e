// The programs' command lines, in one style: a table of options, each with
// its help text, read by one parser. Long options take their value as the
// next argument or after '=' ("--seed 5", "--seed=5"); an optional value is
// the next argument unless that starts with '-'. The options part of --help
// is written from the same table. Every table ends with -h/--help and
// --version, and a command line it refuses is refused in one form: one line
// "PROGRAM: WHY" on standard error, exit status 2.
#ifndef TALLIX_FRONTEND_COMMAND_LINE_H
#define TALLIX_FRONTEND_COMMAND_LINE_H

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::frontend {

inline constexpr int kExitUsage = 2;  // every program's status for a bad command line

class CommandLine {
 public:
  // Sets what a value means; false with the reason to refuse it, a phrase
  // the parser puts after the option's name ("'x' is not a seed: ..."
  // becomes "--seed: 'x' is not a seed: ...").
  using Setter = std::function<bool(std::string_view value, std::string* why)>;

  // `program` names the program in its messages and its --version.
  explicit CommandLine(std::string program);

  // An option without a value. `short_name` may be 0; `help` may hold
  // '\n' for more lines.
  CommandLine& flag(const char* long_name, char short_name, const char* help, std::function<void()> set);
  // An option with a value, named `value_name` in the help ("FILE") and
  // `value_what` in the message when it is missing ("--chassis needs a file").
  CommandLine& value(const char* long_name, char short_name, const char* value_name, const char* value_what,
                     const char* help, Setter set);
  // An option whose value may be left out; `set` gets "" then.
  CommandLine& optional_value(const char* long_name, const char* value_name, const char* help, Setter set);

  // A check of the whole line once every option was read (options that
  // exclude each other): false with the reason to refuse the line.
  CommandLine& then_check(std::function<bool(std::string* why)> check);

  enum class Verdict { kRun, kHelp, kVersion, kRefused };
  // Reads argv[1..argc-1], options only. kRefused with a one-line *error:
  // for an unknown option "unknown option 'X' (PROGRAM --help lists them)",
  // for a missing value "X needs VALUE_WHAT", for a value its setter refuses
  // "X: WHY", for the line the check's reason. Else kHelp or kVersion
  // when either was given (help first), once the whole line has been read.
  Verdict parse(int argc, const char* const* argv, std::string* error) const;

  // What main() does: parses, and then returns nothing to go on, or the
  // exit status once the help (help_text()), the version or the refusal
  // has been written.
  std::optional<int> read(int argc, const char* const* argv,
                          const std::function<std::string()>& help_text) const;

  // One line an option (more for a help of several lines), the help texts
  // in one column:  "  -c, --command COMMAND  run COMMAND ...".
  std::string help() const;

  const std::string& program() const { return program_; }

 private:
  enum class Arg { kNone, kRequired, kOptional };
  struct Option {
    std::string long_name;
    char short_name = 0;
    Arg arg = Arg::kNone;
    std::string value_name;
    std::string value_what;
    std::string help;
    Setter set;
  };
  const Option* find(std::string_view name) const;
  std::vector<Option> options_;
  std::function<bool(std::string*)> check_;
  std::string program_;
};

// The project's version, as the build names it ("1.0.0").
const char* version();
// What --version prints: "PROGRAM VERSION\n".
std::string version_text(std::string_view program);

// Writes the text of --help (or --version) to `to` and flushes it. The exit
// status for the program: 0 once it is all written, else 1 after one line
// on standard error, "PROGRAM: cannot write standard output: REASON" (none
// for EPIPE: the reader went away), so that `prog --help >/dev/full` is no
// success.
int write_help(std::FILE* to, std::string_view text, const char* program);

// Refuses a command line: "PROGRAM: WHY" on standard error; kExitUsage.
int refuse_command_line(std::string_view program, std::string_view why);

}  // namespace tallix::frontend

#endif
