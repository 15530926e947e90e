// VLAN lists as an operator types them: "10", "10-11,20", "100-199,4000-4094".
#ifndef TALLIX_SHELL_VLAN_LIST_H
#define TALLIX_SHELL_VLAN_LIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ifname.h"

namespace tallix::shell {

inline constexpr uint32_t kVlanMin = 1;
inline constexpr uint32_t kVlanMax = 4094;

using VlanRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// kNo when the text does not start like a list (a digit); kBad with a one-line
// *error for a malformed list, an id outside 1-4094, a backward range, or
// ranges out of ascending order or overlapping.
Fit parse_vlan_list(std::string_view text, VlanRanges* out, std::string* error);

}  // namespace tallix::shell

#endif
