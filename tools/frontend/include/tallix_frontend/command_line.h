// The programs' command lines, in one style: a table of options, each with
// its help text, read by one parser. Long options take their value as the
// next argument or after '=' ("--seed 5", "--seed=5"); an optional value is
// the next argument unless that starts with '-'. The options part of --help
// is written from the same table.
#ifndef TALLIX_FRONTEND_COMMAND_LINE_H
#define TALLIX_FRONTEND_COMMAND_LINE_H

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::frontend {

class CommandLine {
 public:
  // Sets what a value means; false with the reason (a whole message, such
  // as "--seed needs a number, not 'x'") to refuse it.
  using Setter = std::function<bool(std::string_view value, std::string* error)>;

  // An option without a value. `short_name` may be 0; `help` may hold
  // '\n' for more lines.
  CommandLine& flag(const char* long_name, char short_name, const char* help, std::function<void()> set);
  // An option with a value, named `value_name` in the help ("FILE") and
  // `value_what` in the message when it is missing ("--chassis needs a file").
  CommandLine& value(const char* long_name, char short_name, const char* value_name, const char* value_what,
                     const char* help, Setter set);
  // An option whose value may be left out; `set` gets "" then.
  CommandLine& optional_value(const char* long_name, const char* value_name, const char* help, Setter set);

  // Text after "unknown option 'X'", such as " (tallix --help lists them)".
  CommandLine& unknown_hint(std::string hint);

  // Reads argv[1..argc-1], options only. False with a one-line *error: for
  // an unknown option "unknown option 'X'", for a missing value "X needs
  // VALUE_WHAT", else the setter's message.
  bool parse(int argc, const char* const* argv, std::string* error) const;

  // One line an option (more for a help of several lines), the help texts
  // in one column:  "  -c, --command COMMAND  run COMMAND ...".
  std::string help() const;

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
  std::string unknown_hint_;
};

// Writes the text of --help to `to` and flushes it. The exit status for
// the program: 0 once it is all written, else 1 after one line on standard
// error, "PROGRAM: cannot write standard output: REASON" (none for EPIPE:
// the reader went away), so that `prog --help >/dev/full` is no success.
int write_help(std::FILE* to, std::string_view text, const char* program);

}  // namespace tallix::frontend

#endif
