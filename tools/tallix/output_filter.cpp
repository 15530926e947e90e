/*
 * Parses the words after a command into a FilterChain and runs text through it. parse_filters()
 * limits each expression's length and repeats before compiling it, and marks whether JSON had been
 * asked for by then. That mark splits the work: line_passes() tests single lines against the
 * unmarked filters, while apply_filters() rewrites whole text, optionally with the marked ones
 * alone. A count is skipped by the first and replaces the text in the second.
 */
#include "output_filter.h"

#include <cctype>
#include <cstdint>

#include "echo.h"

namespace tallix::shell {

namespace {

// Only the typed side is lowered, so `full` must be lower case: "INC" matches "include". An empty
// word matches nothing.
bool iprefix(std::string_view typed, std::string_view full) {
  if (typed.empty() || typed.size() > full.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) != full[i]) return false;
  return true;
}

constexpr size_t kMaxPattern = 200;
constexpr uint64_t kMaxRepeats = 10000;

// The engine spells counted repeats out, one copy per count, nested ones
// multiplied: "(a{1000}){1000}" is a million states. The counts of a
// pattern, multiplied, must stay small.
bool repeats_bounded(std::string_view pattern) {
  // Counts multiply whether nested or side by side, which errs on the strict side: "(a{100}){100}"
  // gives 10000 and passes, "(a{101}){100}" gives 10100 and is refused.
  uint64_t product = 1;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '{' || (i > 0 && pattern[i - 1] == '\\')) continue;
    uint64_t largest = 0, v = 0;
    size_t j = i + 1;
    for (; j < pattern.size() && pattern[j] != '}'; ++j) {
      if (std::isdigit(static_cast<unsigned char>(pattern[j]))) {
        v = v * 10 + static_cast<uint64_t>(pattern[j] - '0');
        // Checked at each digit, so that a long run of digits is refused before v can overflow.
        if (v > kMaxRepeats) return false;
      } else {
        largest = v > largest ? v : largest;
        v = 0;
      }
    }
    // The last number has no separator after it, so it is taken in here: {2,5} counts as 5. A zero
    // or missing count then multiplies by 1, lest {0} wipe out the other factors.
    largest = v > largest ? v : largest;
    // An open-ended repeat ({n,}) is a loop, not copies: only n counts.
    product *= largest == 0 ? 1 : largest;
    if (product > kMaxRepeats) return false;
    i = j;
  }
  return true;
}

constexpr const char* kKnown = "expected include REGEX, exclude REGEX, count or json";

}  // namespace

const std::vector<FilterWord>& filter_words() {
  static const std::vector<FilterWord> words = {
      {"include", "only the lines a regular expression finds"},
      {"exclude", "the lines a regular expression does not find"},
      {"count", "how many lines there are"},
      {"json", "the counters as JSON (also: js)"},
  };
  return words;
}

bool parse_filters(const std::vector<std::string>& words, FilterChain* out, std::string* error) {
  size_t i = 0;
  while (i < words.size()) {
    // words[i] is "|"
    size_t end = i + 1;
    while (end < words.size() && words[end] != "|") ++end;
    // Catches both a trailing "|" and two in a row, and guarantees that words[i + 1] below is a
    // filter name.
    if (end == i + 1) {
      *error = "nothing after '|': " + std::string(kKnown);
      return false;
    }
    const std::string& name = words[i + 1];
    std::string pattern;
    // The words are rejoined with single spaces, whatever blanks stood between them on the line.
    for (size_t k = i + 2; k < end; ++k) pattern += (pattern.empty() ? "" : " ") + words[k];
    // "in" and "e"/"ex" are unambiguous; json also answers to js.
    if (iprefix(name, "include") || iprefix(name, "exclude")) {
      if (pattern.empty()) {
        *error = "'| " + echo(name) + "' needs a regular expression after it";
        return false;
      }
      // The regular expression engine recurses as deep as the expression
      // nests: a bounded expression keeps it within the stack.
      if (pattern.size() > kMaxPattern) {
        *error = "regular expression '" + echo(pattern) + "' after '| " + echo(name) + "' is longer than " +
                 std::to_string(kMaxPattern) + " characters";
        return false;
      }
      if (!repeats_bounded(pattern)) {
        *error = "regular expression '" + echo(pattern) + "' after '| " + echo(name) +
                 "' repeats too much: counted repeats ({n}) may multiply to " + std::to_string(kMaxRepeats) +
                 " at most";
        return false;
      }
      OutputFilter f;
      f.kind = iprefix(name, "include") ? OutputFilter::kInclude : OutputFilter::kExclude;
      f.pattern = pattern;
      // Position matters: in "| include A | json | include B", A gets false and B true if JSON was
      // not already on.
      f.after_json = out->json;
      try {
        f.regex = std::make_shared<std::regex>(pattern, std::regex::ECMAScript);
      } catch (const std::regex_error&) {
        *error = "bad regular expression '" + echo(pattern) + "' after '| " + echo(name) +
                 "': expected an ECMAScript regular expression";
        return false;
      }
      // Filters accepted before a later one fails stay in *out, so its contents mean something
      // only when true is returned.
      out->filters.push_back(std::move(f));
    } else if (iprefix(name, "count") && pattern.empty()) {
      out->filters.push_back(OutputFilter{OutputFilter::kCount, "", nullptr, out->json});
    } else if (iprefix(name, "json") && pattern.empty()) {
      out->json = true;
    } else {
      // Also reached by count or json with words after them: "| count 5" is reported whole as
      // unknown.
      std::string whole = name + (pattern.empty() ? "" : " " + pattern);
      *error = "unknown output filter '| " + echo(whole) + "': " + kKnown;
      return false;
    }
    i = end;
  }
  return true;
}

bool line_passes(const std::vector<OutputFilter>& filters, std::string_view line) {
  for (const auto& f : filters) {
    // The count test also guards the search below, since a count filter has no compiled
    // expression.
    if (f.kind == OutputFilter::kCount || f.after_json) continue;
    if (std::regex_search(line.begin(), line.end(), *f.regex) != (f.kind == OutputFilter::kInclude))
      return false;
  }
  return true;
}

std::string apply_filters(const std::vector<OutputFilter>& filters, std::string_view text,
                          bool only_after_json) {
  std::string current(text);
  for (const auto& f : filters) {
    if (only_after_json && !f.after_json) continue;
    std::string next;
    size_t lines = 0;
    // A newline ends a line rather than starting another: "a\nb\n" is two lines, and so is "a\nb".
    // Empty text has none, so count gives 0.
    for (size_t at = 0; at < current.size();) {
      size_t nl = current.find('\n', at);
      const size_t end = nl == std::string::npos ? current.size() : nl;
      const std::string_view line(current.data() + at, end - at);
      at = nl == std::string::npos ? current.size() : nl + 1;
      if (f.kind == OutputFilter::kCount) {
        ++lines;
        continue;
      }
      const bool found = std::regex_search(line.begin(), line.end(), *f.regex);
      if (found == (f.kind == OutputFilter::kInclude)) {
        next += line;
        // Every kept line gets a newline, even a last one that came without.
        next += '\n';
      }
    }
    if (f.kind == OutputFilter::kCount) next = std::to_string(lines) + "\n";
    // The next filter reads this result, so an include after count sees only the line with the
    // number.
    current = std::move(next);
  }
  return current;
}

}  // namespace tallix::shell
