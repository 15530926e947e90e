// The VLAN list syntax of the command line: "1,10-20,100-199".
#ifndef TALLIX_EXPORTER_VLAN_LIST_H
#define TALLIX_EXPORTER_VLAN_LIST_H

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace tallix::exporter {

// The ids in list order; nothing for a malformed list or an id outside
// 1-4094.
std::optional<std::vector<uint32_t>> parse_vlan_list(std::string_view text);

}  // namespace tallix::exporter

#endif
