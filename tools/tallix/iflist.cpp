/*
 * Turns a typed list such as "e1/1-4,e1/7" into port entries, and port entries back into numeric
 * runs or short text. The text is cut at commas, each item is resolved through resolve_interface,
 * and the gathered ports are sorted and stripped of repeats before *out is written, so a failed
 * call leaves *out as it was. The two functions that build runs rely on that if_index order and do
 * not sort for themselves.
 */
#include "iflist.h"

#include <algorithm>
#include <cctype>

namespace tallix::shell {

namespace {

// "e1/1-4" -> "e1/1" and "e1/4"; "po1-3" -> "po1" and "po3". False when the
// item is no range.
bool split_range(std::string_view item, std::string* first, std::string* last) {
  // The last dash is the one that counts, so "port-channel1-3" splits after the 1. For "e1/1-4"
  // the dash is at 4 and the digits before it start at 3, which gives "e1/1" and "e1/" + "4".
  const size_t dash = item.rfind('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 >= item.size()) return false;
  // The dash of "port-channel" is no range: a range's dash follows a digit.
  if (!std::isdigit(static_cast<unsigned char>(item[dash - 1]))) return false;
  const std::string_view tail = item.substr(dash + 1);
  if (!std::all_of(tail.begin(), tail.end(),
                   [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  // The last number of the first name is replaced by the range's end.
  size_t digits = dash;
  while (digits > 0 && std::isdigit(static_cast<unsigned char>(item[digits - 1]))) --digits;
  *first = std::string(item.substr(0, dash));
  *last = std::string(item.substr(0, digits)) + std::string(tail);
  return true;
}

}  // namespace

Fit resolve_interface_list(std::string_view text, const PortTable& ports, PortTable* out,
                           std::string* error) {
  std::vector<std::string_view> items;
  // The bound is <= so that the text after a trailing comma still counts as an item: "e1/1," gives
  // "e1/1" and an empty item, which is refused below. Empty text likewise gives one empty item.
  for (size_t at = 0; at <= text.size();) {
    const size_t comma = std::min(text.find(',', at), text.size());
    items.push_back(text.substr(at, comma - at));
    at = comma + 1;
  }
  PortTable found;
  bool first_item = true;
  for (const std::string_view item : items) {
    if (item.empty()) {
      *error = "bad interface list '" + std::string(text) +
               "': an empty item; expected names and ranges, e.g. e1/1-4,e1/7";
      return Fit::kBad;
    }
    std::string lo, hi;
    platform::PortInfo a, b;
    if (split_range(item, &lo, &hi)) {
      Fit f = resolve_interface(lo, ports, &a, error);
      // Only the first item may answer kNo, which lets the caller read the text as something else.
      // After one good item the text is taken as a list, and a word that is no name is an error.
      if (f == Fit::kNo && first_item) return Fit::kNo;
      if (f != Fit::kYes) return Fit::kBad;
      if (resolve_interface(hi, ports, &b, error) != Fit::kYes) return Fit::kBad;
      if ((a.if_index & 0xFFFF0000u) != (b.if_index & 0xFFFF0000u) || b.if_index < a.if_index) {
        *error = "bad interface range '" + std::string(item) +
                 "': expected ascending ports of one slot, e.g. e1/1-4";
        return Fit::kBad;
      }
      // Ports are picked from the table by if_index, so numbers the chassis lacks between the two
      // ends are passed over.
      for (const auto& p : ports)
        if (p.if_index >= a.if_index && p.if_index <= b.if_index) found.push_back(p);
    } else {
      const Fit f = resolve_interface(item, ports, &a, error);
      if (f == Fit::kNo && first_item) return Fit::kNo;
      if (f == Fit::kNo) {
        *error = "bad interface list '" + std::string(text) + "': '" + std::string(item) +
                 "' is no interface name; expected names and ranges, e.g. e1/1-4,e1/7";
        return Fit::kBad;
      }
      if (f == Fit::kBad) return f;
      found.push_back(a);
    }
    first_item = false;
  }
  std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.if_index < y.if_index; });
  found.erase(std::unique(found.begin(), found.end(),
                          [](const auto& x, const auto& y) { return x.if_index == y.if_index; }),
              found.end());
  *out = std::move(found);
  return Fit::kYes;
}

// Needs ascending input without repeats. Ports ending in 1, 2, 3 and 7 of one slot give two pairs,
// (1, 3) and (7, 7) in their low bits.
IfRanges if_ranges_of(const PortTable& ports) {
  IfRanges out;
  for (const auto& p : ports) {
    if (!out.empty() && out.back().second + 1 == p.if_index)
      out.back().second = p.if_index;
    else
      out.emplace_back(p.if_index, p.if_index);
  }
  return out;
}

std::string describe_list(const PortTable& ports) {
  std::string out;
  size_t i = 0;
  while (i < ports.size()) {
    size_t j = i + 1;
    while (j < ports.size() && ports[j].if_index == ports[j - 1].if_index + 1) ++j;
    if (!out.empty()) out += ",";
    out += ports[i].name;
    if (j - i > 1) out += "-" + std::to_string(ports[j - 1].if_index & 0xFFFFu);
    i = j;
  }
  return out;
}

}  // namespace tallix::shell
