/*
 * Parses a typed VLAN list into sorted, disjoint ranges, and expands ranges into single ids.
 * parse_vlan_list walks the text with a view that take_id shortens from the front, checks each
 * item before the next, then sorts and merges. *out is written only on success; a failure leaves
 * it alone and puts one message in *error.
 */
#include "tallix_frontend/vlan_list.h"

#include <algorithm>

namespace tallix::frontend {

namespace {

constexpr const char* kExpected = "expected VLAN ids 1-4094 and ranges, e.g. 10-11,20";

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits at the front of `s`, taken off it. The value saturates one past
// the largest id, so a long run of digits neither wraps nor passes for an id;
// messages quote the digits as typed.
bool take_id(std::string_view& s, uint32_t* value, std::string_view* digits) {
  size_t n = 0;
  uint32_t v = 0;
  while (n < s.size() && is_digit(s[n])) {
    // Clamped at each digit, so the product stays small: with 4094 as the largest id, 99999 goes
    // 9, 99, 999, 4095, 4095.
    v = std::min<uint32_t>(v * 10 + static_cast<uint32_t>(s[n] - '0'), kVlanMax + 1);
    ++n;
  }
  // Without a digit, `s` and both outputs stay as they were.
  if (n == 0) return false;
  *digits = s.substr(0, n);
  *value = v;
  s.remove_prefix(n);
  return true;
}

}  // namespace

bool parse_vlan_list(std::string_view text, VlanRanges* out, std::string* error) {
  const std::string typed(text);
  if (text.empty()) {
    *error = "empty VLAN list; " + std::string(kExpected);
    return false;
  }
  VlanRanges ranges;
  std::string_view s = text;
  while (true) {
    const std::string_view item_start = s;
    // `s` only loses characters at its front, so the difference in length is what this item has
    // used: from "10-11,20" down to ",20" is 8 - 3 = 5 characters, "10-11".
    auto item_so_far = [&] { return std::string(item_start.substr(0, item_start.size() - s.size())); };
    uint32_t first = 0, last = 0;
    std::string_view first_digits, last_digits;
    if (!take_id(s, &first, &first_digits)) {
      *error =
          "bad VLAN list '" + typed + "': missing VLAN id at '" + std::string(item_start) + "'; " + kExpected;
      return false;
    }
    // A single id is a range of one: 20 becomes 20-20.
    last = first;
    last_digits = first_digits;
    if (!s.empty() && s.front() == '-') {
      s.remove_prefix(1);
      if (!take_id(s, &last, &last_digits)) {
        *error =
            "bad VLAN list '" + typed + "': range '" + item_so_far() + "' has no last VLAN id; " + kExpected;
        return false;
      }
    }
    // Taken before the comma is removed, so messages quote the item without it.
    const std::string item = item_so_far();
    if (!s.empty() && s.front() != ',') {
      *error = "bad VLAN list '" + typed + "': unexpected '" + std::string(1, s.front()) + "' after '" +
               item + "'; " + kExpected;
      return false;
    }
    for (const auto& [id, digits] : {std::pair{first, first_digits}, std::pair{last, last_digits}}) {
      if (id < kVlanMin || id > kVlanMax) {
        *error =
            "VLAN " + std::string(digits) + " in '" + typed + "' is out of range; expected VLAN ids 1-4094";
        return false;
      }
    }
    if (first > last) {
      *error =
          "VLAN range " + item + " in '" + typed + "' runs backwards; expected first-last with first <= last";
      return false;
    }
    ranges.emplace_back(first, last);
    if (s.empty()) break;
    s.remove_prefix(1);  // the comma
    if (s.empty()) {
      *error = "bad VLAN list '" + typed + "': nothing after the last ','; " + kExpected;
      return false;
    }
  }
  // Sorted by first id, each range need only be compared with the last merged one: 20,10-12,13,11
  // sorts to 10-12, 11-11, 13-13, 20-20 and merges to 10-13, 20-20. Taking the larger end keeps
  // 11-11 from shortening 10-12.
  std::sort(ranges.begin(), ranges.end());
  VlanRanges merged;
  for (const auto& r : ranges) {
    // Overlapping or touching ranges (10-12 and 13) become one.
    if (!merged.empty() && r.first <= merged.back().second + 1)
      merged.back().second = std::max(merged.back().second, r.second);
    else
      merged.push_back(r);
  }
  *out = std::move(merged);
  return true;
}

// Both ends are included. Ranges from parse_vlan_list give ascending ids without duplicates;
// others are expanded as they stand.
std::vector<uint32_t> vlan_ids(const VlanRanges& ranges) {
  std::vector<uint32_t> ids;
  for (const auto& [first, last] : ranges)
    for (uint32_t v = first; v <= last; ++v) ids.push_back(v);
  return ids;
}

}  // namespace tallix::frontend
