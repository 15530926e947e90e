// Output filters after a command, as on switch command lines:
//   show vlan counters | include Octets | exclude Unknown | count
// `| json` (or `| js`) asks for JSON; include and exclude keep or drop the
// lines that a regular expression finds; count prints how many lines are
// left. Filters apply in the order typed.
#ifndef TALLIX_SHELL_OUTPUT_FILTER_H
#define TALLIX_SHELL_OUTPUT_FILTER_H

#include <memory>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::shell {

struct OutputFilter {
  enum Kind { kInclude, kExclude, kCount } kind = kInclude;
  std::string pattern;  // as typed
  std::shared_ptr<std::regex> regex;  // compiled once, shared by copies of the command
  // After "| json": reads the JSON text's lines. Before it (or with --json):
  // chooses the rows of an interface or VLAN show whose table line it keeps.
  bool after_json = false;
};

struct FilterChain {
  bool json = false;
  std::vector<OutputFilter> filters;
};

// The words after the first "|" of a line, "|" words included. False with a
// one-line *error for a filter that is not known or lacks its expression.
bool parse_filters(const std::vector<std::string>& words, FilterChain* out, std::string* error);

// The line passes every include and exclude filter that chooses rows (count
// is not one, nor a filter after "| json").
bool line_passes(const std::vector<OutputFilter>& filters, std::string_view line);

// The text through the filters, line by line; with only_after_json, only
// through those after "| json" (the others chose rows).
std::string apply_filters(const std::vector<OutputFilter>& filters, std::string_view text,
                          bool only_after_json = false);

// The filter words for ? after "|".
struct FilterWord {
  const char* word;
  const char* help;
};
const std::vector<FilterWord>& filter_words();

}  // namespace tallix::shell

#endif
