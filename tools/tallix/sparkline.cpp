/*
 * Keeps a short history of samples per key and turns such a list into a fixed-width row of marks,
 * with a locale check to tell which set of marks the terminal can show.
 */
#include "sparkline.h"

#include <cstdlib>
#include <string_view>

namespace tallix::shell {

namespace {

bool says_utf8(const char* v) {
  if (v == nullptr) return false;
  const std::string_view s(v);
  for (const char* form : {"UTF-8", "utf-8", "UTF8", "utf8"})
    if (s.find(form) != std::string_view::npos) return true;
  return false;
}

}  // namespace

std::string sparkline(const std::vector<uint64_t>& values, bool unicode, size_t width) {
  static const char* const kBlocks[] = {"\u2581", "\u2582", "\u2583", "\u2584",
                                        "\u2585", "\u2586", "\u2587", "\u2588"};
  static const char kAscii[] = "_.-:=+*#";
  // Only the newest `width` values are drawn: 10 values at width 8 start at index 2. This also
  // keeps the padding count below from going under zero.
  const size_t first = values.size() > width ? values.size() - width : 0;
  uint64_t top = 0;
  for (size_t i = first; i < values.size(); ++i) top = values[i] > top ? values[i] : top;
  std::string out(width - (values.size() - first), ' ');
  for (size_t i = first; i < values.size(); ++i) {
    // 8 levels; 0 is the lowest mark, the largest value the highest.
    const size_t level =
        top == 0 ? 0 : static_cast<size_t>(static_cast<unsigned __int128>(values[i]) * 7 / top);
    // With a top of 200, a value of 100 gives 100 * 7 / 200 = 3, the fourth mark.
    if (unicode)
      out += kBlocks[level];
    else
      out += kAscii[level];
  }
  return out;
}

bool locale_is_utf8() {
  // The first of these that is set decides, as for the C library.
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* v = std::getenv(name);
    // A variable set to an empty string counts as unset, so the next name is tried.
    if (v != nullptr && v[0] != '\0') return says_utf8(v);
  }
  return false;
}

void SparkHistory::add(uint32_t key, uint64_t value) {
  auto& v = values_[key];
  v.push_back(value);
  if (v.size() > kSparkWidth) v.erase(v.begin());
}

const std::vector<uint64_t>& SparkHistory::of(uint32_t key) const {
  // One shared empty list lets an unknown key return a valid reference without adding an entry.
  static const std::vector<uint64_t> kNone;
  const auto it = values_.find(key);
  return it == values_.end() ? kNone : it->second;
}

}  // namespace tallix::shell
