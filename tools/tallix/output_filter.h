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
};

struct FilterChain {
  bool json = false;
  std::vector<OutputFilter> filters;
};

// The words after the first "|" of a line, "|" words included. False with a
// one-line *error for a filter that is not known or lacks its expression.
bool parse_filters(const std::vector<std::string>& words, FilterChain* out, std::string* error);

// The text through the filters, line by line.
std::string apply_filters(const std::vector<OutputFilter>& filters, std::string_view text);

// The filter words for ? after "|".
struct FilterWord {
  const char* word;
  const char* help;
};
const std::vector<FilterWord>& filter_words();

}  // namespace tallix::shell

#endif
