// Lists of interfaces as operators type them: "e1/1-4,e1/7", "po1-3",
// "Ethernet2/1,e1/5": names and ranges of port numbers, in any order, with
// repeats and overlaps merged. The result is in if_index order, and becomes
// the fewest runs of consecutive if_index values (one IfIndexRange each).
#ifndef TALLIX_SHELL_IFLIST_H
#define TALLIX_SHELL_IFLIST_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ifname.h"

namespace tallix::shell {

using IfRanges = std::vector<std::pair<uint32_t, uint32_t>>;

// kNo when the text does not look like interface names; kBad with a one-line
// *error when an item names no port (a range: when either end names none).
Fit resolve_interface_list(std::string_view text, const PortTable& ports, PortTable* out, std::string* error);

// The runs of consecutive if_index values of `ports` (in if_index order).
IfRanges if_ranges_of(const PortTable& ports);

// "Ethernet1/1-4, Ethernet1/7" for messages and headers.
std::string describe_list(const PortTable& ports);

}  // namespace tallix::shell

#endif
