// Which counter slots each flow feeds. A slot is the sum of the packets (or
// the bytes: packets times the flow's size) of the flows that feed it, so
// every slot follows from the flows' counts, and an aggregate slot is
// always the sum of the slots it aggregates.
#ifndef TALLIX_SIM_FLOW_SLOTS_H
#define TALLIX_SIM_FLOW_SLOTS_H

#include <cstdint>

#include "traffic.h"
#include "wire/messages.h"

namespace tallix::sim {

// Hands put(slot, bytes, packets) every pair of the 32 slots of an object
// of kind K (bytes in the even slot, packets in the odd one after it) from
// count(f), each flow's FlowCount; slots outside the view get 0. Each flow
// is counted once and its pair put out at once, and the aggregates are
// summed as they come, so that nothing waits in memory.
template <Kind K, typename Count, typename Put>
inline void for_each_slot_pair(Count&& count, Put&& put) {
  namespace r = wire::rec;
  if constexpr (K == Kind::kIntf) {
    static_assert(r::kL3RoutedBytesOut - r::kL3RoutedBytesIn == 14 && r::kMplsUcastBytesIn == 28);
    for (size_t dir = 0; dir < 2; ++dir) {
      const size_t f = dir * kIntfFlowsPerDir, o = dir * 14;
      const FlowCount v4u = count(f + kV4Ucast), v4m = count(f + kV4Mcast);
      put(o + r::kL3Ipv4UcastBytesIn, v4u.bytes, v4u.packets);
      put(o + r::kL3Ipv4McastBytesIn, v4m.bytes, v4m.packets);
      const FlowCount v6u = count(f + kV6Ucast), v6m = count(f + kV6Mcast);
      put(o + r::kL3Ipv6UcastBytesIn, v6u.bytes, v6u.packets);
      put(o + r::kL3Ipv6McastBytesIn, v6m.bytes, v6m.packets);
      const FlowCount uc = {v4u.bytes + v6u.bytes, v4u.packets + v6u.packets};
      const FlowCount mc = {v4m.bytes + v6m.bytes, v4m.packets + v6m.packets};
      put(o + r::kL3UcastBytesIn, uc.bytes, uc.packets);
      put(o + r::kL3McastBytesIn, mc.bytes, mc.packets);
      put(o + r::kL3RoutedBytesIn, uc.bytes + mc.bytes, uc.packets + mc.packets);
    }
    const FlowCount in = count(kMpls), out = count(kIntfFlowsPerDir + kMpls);
    put(r::kMplsUcastBytesIn, in.bytes, in.packets);
    put(r::kMplsUcastBytesOut, out.bytes, out.packets);
  } else {
    static_assert(r::kL2UcastOctets == 8 && r::kVlanL3UcastPacketsOut == 27);
    for (size_t s = 0; s < r::kL2UcastOctets; s += 2) put(s, 0, 0);
    const size_t l2[4][2] = {{kL2Ucast, r::kL2UcastOctets},
                             {kL2Mcast, r::kL2McastOctets},
                             {kL2Bcast, r::kL2BcastOctets},
                             {kL2Unknown, r::kL2UnknownOctets}};
    for (const auto& [f, slot] : l2) {
      const FlowCount n = count(f);
      put(slot, n.bytes, n.packets);
    }
    const FlowCount ui = count(kL3UcastIn), mi = count(kL3McastIn), uo = count(kL3UcastOut),
                    mo = count(kL3McastOut);
    put(r::kVlanL3RoutedOctetsIn, ui.bytes + mi.bytes, ui.packets + mi.packets);
    put(r::kVlanL3RoutedOctetsOut, uo.bytes + mo.bytes, uo.packets + mo.packets);
    put(r::kVlanL3McastOctetsIn, mi.bytes, mi.packets);
    put(r::kVlanL3McastOctetsOut, mo.bytes, mo.packets);
    put(r::kVlanL3UcastOctetsIn, ui.bytes, ui.packets);
    put(r::kVlanL3UcastOctetsOut, uo.bytes, uo.packets);
    for (size_t s = r::kVlanL3UcastPacketsOut + 1; s < kSlots; s += 2) put(s, 0, 0);
  }
}

// Which averaged pair of slots (bytes, packets) a flow's traffic counts
// in, in the order of the averages: L3 routed in, L3 routed out, MPLS in,
// MPLS out; kNoPair for a flow no average follows (a VLAN has no MPLS).
inline constexpr size_t kNoPair = 4;
template <Kind K>
constexpr size_t averaged_pair(size_t f) {
  if constexpr (K == Kind::kIntf) {
    const size_t dir = f / kIntfFlowsPerDir;
    return f % kIntfFlowsPerDir == kMpls ? 2 + dir : dir;
  } else {
    return f == kL3UcastIn || f == kL3McastIn ? 0 : f == kL3UcastOut || f == kL3McastOut ? 1 : kNoPair;
  }
}

}  // namespace tallix::sim

#endif
