/*
 * Expands a VLAN list into single ids, one comma-separated item at a time, and gives up the whole
 * list at the first bad item.
 */
#include "vlan_list.h"

#include <charconv>

namespace tallix::exporter {

namespace {

constexpr uint32_t kMinVlan = 1;
constexpr uint32_t kMaxVlan = 4094;

bool parse_id(std::string_view s, uint32_t* out) {
  if (s.empty()) return false;
  auto r = std::from_chars(s.data(), s.data() + s.size(), *out);
  // Requiring the parse to end at the last character refuses trailing text such as "10x".
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && *out >= kMinVlan && *out <= kMaxVlan;
}

}  // namespace

std::optional<std::vector<uint32_t>> parse_vlan_list(std::string_view text) {
  std::vector<uint32_t> ids;
  if (text.empty()) return std::nullopt;
  while (true) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    size_t dash = item.find('-');
    uint32_t first = 0, last = 0;
    if (dash == std::string_view::npos) {
      if (!parse_id(item, &first)) return std::nullopt;
      last = first;
    } else if (!parse_id(item.substr(0, dash), &first) || !parse_id(item.substr(dash + 1), &last) || first > last) {
      return std::nullopt;
    }
    // Overlaps are kept: "5,4-6" gives 5, 4, 5, 6.
    for (uint32_t v = first; v <= last; ++v) ids.push_back(v);
    if (comma == std::string_view::npos) break;
    // After a trailing comma the text is empty, so the next round fails in parse_id.
    text.remove_prefix(comma + 1);
  }
  return ids;
}

}  // namespace tallix::exporter
