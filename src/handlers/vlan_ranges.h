// Expansion of a VlanRangeList (the command-line value, host byte order)
// into VLAN ids, shared by the show and clear commands.
#ifndef TALLIX_HANDLERS_VLAN_RANGES_H
#define TALLIX_HANDLERS_VLAN_RANGES_H

#include <cstdint>

#include "tallix/client.h"

namespace tallix::handlers {

// Calls `use(id)` for every id of every range, in list order and from
// first_vlan up to last_vlan inclusive; a range whose first_vlan is above its
// last_vlan yields nothing. Ids are neither checked nor deduplicated. Stops
// at the first non-zero result of `use` and returns it; 0 when every id was
// used.
//
// The loop ends on reaching last_vlan rather than on passing it, so a range
// that ends at 0xFFFFFFFF ends too instead of wrapping round to 0.
template <typename Use>
uint32_t for_each_vlan(const VlanRangeList* list, Use&& use) {
  for (uint32_t i = 0; i < list->range_count; ++i) {
    const uint32_t first = list->range[i].first_vlan;
    const uint32_t last = list->range[i].last_vlan;
    if (first > last) continue;
    for (uint32_t id = first;; ++id) {
      if (uint32_t rc = use(id); rc != 0) return rc;
      if (id == last) break;
    }
  }
  return 0;
}

}  // namespace tallix::handlers

#endif
