#include "tallix_frontend/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace tallix::frontend {

namespace {

// Every table ends with these two; the parser answers them itself.
constexpr const char* kHelpHelp = "this text";
constexpr const char* kVersionHelp = "print the program's name and version";

}  // namespace

CommandLine::CommandLine(std::string program) : program_(std::move(program)) {}

CommandLine& CommandLine::flag(const char* long_name, char short_name, const char* help,
                               std::function<void()> set) {
  Option o;
  o.long_name = long_name;
  o.short_name = short_name;
  o.help = help;
  o.set = [set = std::move(set)](std::string_view, std::string*) {
    set();
    return true;
  };
  options_.push_back(std::move(o));
  return *this;
}

CommandLine& CommandLine::value(const char* long_name, char short_name, const char* value_name,
                                const char* value_what, const char* help, Setter set) {
  Option o;
  o.long_name = long_name;
  o.short_name = short_name;
  o.arg = Arg::kRequired;
  o.value_name = value_name;
  // Completes the "needs ..." error when the value is missing, whereas value_name is the
  // placeholder shown in the help.
  o.value_what = value_what;
  o.help = help;
  o.set = std::move(set);
  options_.push_back(std::move(o));
  return *this;
}

CommandLine& CommandLine::optional_value(const char* long_name, const char* value_name, const char* help,
                                         Setter set) {
  Option o;
  o.long_name = long_name;
  o.arg = Arg::kOptional;
  o.value_name = value_name;
  o.help = help;
  o.set = std::move(set);
  options_.push_back(std::move(o));
  return *this;
}

// The first declared match wins. Short names match only as a whole two-character word, so "-n5" or
// bundled flags are unknown. The pointer refers into options_ and lasts only until another option
// is added.
const CommandLine::Option* CommandLine::find(std::string_view name) const {
  for (const Option& o : options_) {
    if (name.size() > 2 && name.substr(0, 2) == "--" && name.substr(2) == o.long_name) return &o;
    if (name.size() == 2 && name[0] == '-' && o.short_name != 0 && name[1] == o.short_name) return &o;
  }
  return nullptr;
}

CommandLine::Verdict CommandLine::parse(int argc, const char* const* argv, std::string* error) const {
  bool help = false, version = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // "--name=value": the value is attached.
    std::string_view attached;
    bool has_attached = false;
    if (word.size() > 2 && word.substr(0, 2) == "--") {
      const size_t eq = word.find('=');
      if (eq != std::string_view::npos) {
        attached = word.substr(eq + 1);
        has_attached = true;
        word = word.substr(0, eq);
      }
    }
    const bool is_help = word == "--help" || word == "-h", is_version = word == "--version";
    const Option* o = is_help || is_version ? nullptr : find(word);
    if (o == nullptr && !is_help && !is_version) {
      *error = "unknown option '" + std::string(argv[i]) + "' (" + program_ + " --help lists them)";
      return Verdict::kRefused;
    }
    if (o == nullptr) {
      if (has_attached) {
        *error = std::string(word) + " takes no value";
        return Verdict::kRefused;
      }
      (is_help ? help : version) = true;
      continue;
    }
    std::string_view value;
    switch (o->arg) {
      case Arg::kNone:
        if (has_attached) {
          *error = std::string(word) + " takes no value";
          return Verdict::kRefused;
        }
        break;
      case Arg::kRequired:
        if (has_attached) {
          value = attached;
        } else if (i + 1 < argc) {
          value = argv[++i];
        } else {
          *error = std::string(word) + " needs " + o->value_what;
          return Verdict::kRefused;
        }
        break;
      case Arg::kOptional:
        if (has_attached)
          value = attached;
        else if (i + 1 < argc && argv[i + 1][0] != '-')
          value = argv[++i];
        break;
    }
    std::string why;
    if (!o->set(value, &why)) {
      *error = std::string(word) + ": " + why;
      return Verdict::kRefused;
    }
  }
  if (check_ && !check_(error)) return Verdict::kRefused;
  return help ? Verdict::kHelp : version ? Verdict::kVersion : Verdict::kRun;
}

CommandLine& CommandLine::then_check(std::function<bool(std::string*)> check) {
  check_ = std::move(check);
  return *this;
}

std::optional<int> CommandLine::read(int argc, const char* const* argv,
                                     const std::function<std::string()>& help_text) const {
  std::string error;
  switch (parse(argc, argv, &error)) {
    case Verdict::kRun: return std::nullopt;
    case Verdict::kHelp: return write_help(stdout, help_text(), program_.c_str());
    case Verdict::kVersion: return write_help(stdout, version_text(program_), program_.c_str());
    case Verdict::kRefused: return refuse_command_line(program_, error);
  }
  return kExitUsage;
}

std::string CommandLine::help() const {
  std::vector<Option> all = options_;
  all.push_back(Option{"help", 'h', Arg::kNone, "", "", kHelpHelp, nullptr});
  all.push_back(
      Option{"version", 0, Arg::kNone, "", "", std::string(kVersionHelp) + ", " + version(), nullptr});
  std::vector<std::string> heads;
  size_t width = 0;
  for (const Option& o : all) {
    std::string head = o.short_name != 0 ? std::string("-") + o.short_name + ", " : "";
    head += "--" + o.long_name;
    if (o.arg == Arg::kRequired) head += " " + o.value_name;
    if (o.arg == Arg::kOptional) head += " [" + o.value_name + "]";
    width = std::max(width, head.size());
    heads.push_back(std::move(head));
  }
  std::string text;
  for (size_t n = 0; n < all.size(); ++n) {
    std::string_view help = all[n].help;
    std::string lead = "  " + heads[n] + std::string(width - heads[n].size() + 2, ' ');
    while (true) {
      const size_t nl = help.find('\n');
      text += lead;
      text.append(help.substr(0, nl));
      text += '\n';
      if (nl == std::string_view::npos) break;
      help.remove_prefix(nl + 1);
      lead.assign(width + 4, ' ');
    }
  }
  return text;
}

std::string version_text(std::string_view program) { return std::string(program) + " " + version() + "\n"; }

int refuse_command_line(std::string_view program, std::string_view why) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(program.size()), program.data(),
               static_cast<int>(why.size()), why.data());
  return kExitUsage;
}

int write_help(std::FILE* to, std::string_view text, const char* program) {
  // Cleared so that a stale value is not reported as the cause of a failed write.
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), to) == text.size();
  // Buffered output may fail only at the flush, so a full fwrite is not enough to report success.
  if (std::fflush(to) == 0 && written && !std::ferror(to)) return 0;
  const int err = errno;
  // A reader that closed the pipe early gets no message, but the status is still 1.
  if (err != EPIPE)
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", program,
                 err != 0 ? std::strerror(err) : "write failed");
  return 1;
}

}  // namespace tallix::frontend
