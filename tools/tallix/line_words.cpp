/*
 * Cuts a typed line into words and evens out spellings, so that later matching sees one form.
 * Splitting at blanks comes first; tokenize then walks the words and looks at the one before and
 * the one after to decide on joins.
 */
#include "line_words.h"

#include <algorithm>
#include <cctype>

#include "ifname.h"

namespace tallix::shell {

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool iprefix(std::string_view typed, std::string_view full) {
  return typed.size() <= full.size() && iequal(typed, full.substr(0, typed.size()));
}

namespace {

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    // Blanks at the end of the line leave j equal to i and add no word, so callers can take
    // front() of each word.
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

}  // namespace

std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> raw = split(line);
  std::vector<std::string> out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string& t = raw[i];
    if (t.size() > 1 && t.front() == '|') {
      out.emplace_back("|");
      out.push_back(t.substr(1));
      continue;
    }
    // "show interfaces counters": the plural is the same word.
    if (iequal(t, "interfaces")) {
      out.emplace_back("interface");
      continue;
    }
    // "show int ethernet 1/5" becomes "show", "int", "ethernet1/5": "int" is a start of
    // "interface", and the word after the type begins with a digit. The plural was replaced above
    // because "interfaces" is longer than "interface" and would fail this prefix test.
    if (!out.empty() && iprefix(out.back(), "interface") && is_interface_type_word(t) && i + 1 < raw.size() &&
        std::isdigit(static_cast<unsigned char>(raw[i + 1].front()))) {
      out.push_back(t + raw[i + 1]);
      ++i;
      continue;
    }
    out.push_back(t);
  }
  return out;
}

std::string join(const std::vector<std::string>& words, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < words.size(); ++i) {
    if (i != 0) out += ' ';
    out += words[i];
  }
  return out;
}

}  // namespace tallix::shell
