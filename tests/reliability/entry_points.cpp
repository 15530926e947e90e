/*
 * Formats outcomes for test failure messages and joins the four groups of entry points, in a fixed
 * order, into the one list the sweep runs through.
 */
#include "entry_points.h"

namespace tallix::test {

std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  // Indexed by the numeric value of Out, so the strings must keep the enum's order.
  static const char* const kOut[] = {"-", "untouched", "null", "set"};
  return os << "{rc 0x" << std::hex << o.rc << std::dec << ", out " << kOut[static_cast<int>(o.out)] << "}";
}

std::vector<EntryPoint> entry_points() {
  std::vector<EntryPoint> all;
  for (auto part : {exchange_entry_points, intf_entry_points, vlan_entry_points, diag_tlv_entry_points}) {
    auto more = part();
    all.insert(all.end(), more.begin(), more.end());
  }
  return all;
}

}  // namespace tallix::test
