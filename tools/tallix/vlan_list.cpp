/*
 * Parses a typed VLAN list such as 10-11,20 into ascending, non-overlapping ranges.
 * parse_vlan_list walks the text with a shrinking view, taking one id or range per turn through
 * take_id and checking it against the one before. It answers kNo for text that does not start like
 * a list, kBad with a message for a faulty one, and kYes with `out` filled; `out` is written only
 * then.
 */
#include "vlan_list.h"

#include <cctype>
#include <utility>

namespace tallix::shell {

namespace {

constexpr const char* kExpected = "expected ascending VLAN ids 1-4094 and ranges, e.g. 10-11,20";

// The digits as typed go into messages: a value past the largest id stops
// growing there (it cannot wrap), but is never shown cut.
bool take_id(std::string_view& s, uint64_t* out, std::string_view* digits = nullptr) {
  size_t n = 0;
  uint64_t v = 0;
  while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) {
    // The test comes before the step, so v ends at 999999999 at most, still far past 4094 and so
    // refused by the range check.
    if (v < 100000000) v = v * 10 + static_cast<uint64_t>(s[n] - '0');
    ++n;
  }
  if (n == 0) return false;
  if (digits != nullptr) *digits = s.substr(0, n);
  s.remove_prefix(n);
  *out = v;
  return true;
}

}  // namespace

Fit parse_vlan_list(std::string_view text, VlanRanges* out, std::string* error) {
  // Text that does not start with a digit is not taken as a list, so no error is set.
  if (text.empty() || !std::isdigit(static_cast<unsigned char>(text.front()))) return Fit::kNo;
  const std::string typed(text);
  VlanRanges ranges;
  std::string_view s = text;
  while (true) {
    const std::string_view item_start = s;
    uint64_t first = 0, last = 0;
    std::string_view first_digits, last_digits;
    if (!take_id(s, &first, &first_digits)) {
      *error = "bad VLAN list '" + typed + "': missing VLAN id at '" + std::string(item_start) + "'; " + kExpected;
      return Fit::kBad;
    }
    last = first;
    last_digits = first_digits;
    if (!s.empty() && s.front() == '-') {
      s.remove_prefix(1);
      if (!take_id(s, &last, &last_digits)) {
        *error = "bad VLAN list '" + typed + "': range '" + std::string(item_start.substr(0, item_start.size() - s.size())) +
                 "' has no last VLAN id; " + kExpected;
        return Fit::kBad;
      }
    }
    // The item is what this turn consumed: 10-11,20 has 8 characters at the start and 3 left after
    // the range, so the first 5, 10-11, are the item.
    const std::string item(item_start.substr(0, item_start.size() - s.size()));
    if (!s.empty() && s.front() != ',') {
      *error = "bad VLAN list '" + typed + "': unexpected '" + std::string(1, s.front()) + "' after '" + item + "'; " + kExpected;
      return Fit::kBad;
    }
    // Both ends are checked before the casts to 32 bits below.
    for (const auto& [id, digits] : {std::pair{first, first_digits}, std::pair{last, last_digits}}) {
      if (id < kVlanMin || id > kVlanMax) {
        *error = "VLAN " + std::string(digits) + " in '" + typed + "' is out of range; expected VLAN ids 1-4094";
        return Fit::kBad;
      }
    }
    if (first > last) {
      *error = "VLAN range " + item + " in '" + typed + "' runs backwards; expected first-last with first <= last";
      return Fit::kBad;
    }
    // Equality is refused too: 10-11,11 fails, while 10-11,12 passes and stays two ranges.
    if (!ranges.empty() && first <= ranges.back().second) {
      *error = "VLAN list '" + typed + "' is out of order at '" + item + "'; " + kExpected;
      return Fit::kBad;
    }
    ranges.emplace_back(static_cast<uint32_t>(first), static_cast<uint32_t>(last));
    if (s.empty()) break;
    s.remove_prefix(1);  // the comma
    if (s.empty()) {
      *error = "bad VLAN list '" + typed + "': nothing after the last ','; " + kExpected;
      return Fit::kBad;
    }
  }
  *out = std::move(ranges);
  return Fit::kYes;
}

}  // namespace tallix::shell
