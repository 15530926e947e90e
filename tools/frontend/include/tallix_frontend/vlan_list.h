// VLAN lists as operators type them: "10", "10-11,20", "20,10,10-12". Any
// order, repeats and overlaps are accepted and merged.
#ifndef TALLIX_FRONTEND_VLAN_LIST_H
#define TALLIX_FRONTEND_VLAN_LIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallix::frontend {

inline constexpr uint32_t kVlanMin = 1;
inline constexpr uint32_t kVlanMax = 4094;

// Ascending, disjoint, non-adjacent inclusive ranges.
using VlanRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// True with the merged ranges in *out; false with a one-line *error (naming
// the list and the piece at fault) for an empty list or piece, a missing or
// non-numeric id, an id outside 1-4094, or a backward range. *out is left
// alone on failure.
bool parse_vlan_list(std::string_view text, VlanRanges* out, std::string* error);

// Every id of the ranges, ascending.
std::vector<uint32_t> vlan_ids(const VlanRanges& ranges);

}  // namespace tallix::frontend

#endif
