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
// of kind K (bytes in the even slot, packets in the odd one after it), in
// slot order, from each flow's packets `pk` and bytes `b`; slots outside
// the view get 0. Written out pair by pair, so that the sums stay in
// registers.
template <Kind K, typename Put>
inline void for_each_slot_pair(const uint64_t (&pk)[kMaxFlows], const uint64_t (&b)[kMaxFlows], Put&& put) {
  namespace r = wire::rec;
  if constexpr (K == Kind::kIntf) {
    static_assert(r::kL3RoutedBytesOut - r::kL3RoutedBytesIn == 14 && r::kMplsUcastBytesIn == 28);
    for (size_t dir = 0; dir < 2; ++dir) {
      const size_t f = dir * kIntfFlowsPerDir;
      const size_t v4u = f + kV4Ucast, v4m = f + kV4Mcast, v6u = f + kV6Ucast, v6m = f + kV6Mcast;
      const size_t o = dir * 14;
      put(o + r::kL3RoutedBytesIn, b[v4u] + b[v4m] + b[v6u] + b[v6m], pk[v4u] + pk[v4m] + pk[v6u] + pk[v6m]);
      put(o + r::kL3Ipv4UcastBytesIn, b[v4u], pk[v4u]);
      put(o + r::kL3Ipv4McastBytesIn, b[v4m], pk[v4m]);
      put(o + r::kL3Ipv6UcastBytesIn, b[v6u], pk[v6u]);
      put(o + r::kL3Ipv6McastBytesIn, b[v6m], pk[v6m]);
      put(o + r::kL3UcastBytesIn, b[v4u] + b[v6u], pk[v4u] + pk[v6u]);
      put(o + r::kL3McastBytesIn, b[v4m] + b[v6m], pk[v4m] + pk[v6m]);
    }
    put(r::kMplsUcastBytesIn, b[kMpls], pk[kMpls]);
    put(r::kMplsUcastBytesOut, b[kIntfFlowsPerDir + kMpls], pk[kIntfFlowsPerDir + kMpls]);
  } else {
    static_assert(r::kL2UcastOctets == 8 && r::kVlanL3UcastPacketsOut == 27);
    for (size_t s = 0; s < r::kL2UcastOctets; s += 2) put(s, 0, 0);
    put(r::kL2UcastOctets, b[kL2Ucast], pk[kL2Ucast]);
    put(r::kL2McastOctets, b[kL2Mcast], pk[kL2Mcast]);
    put(r::kL2BcastOctets, b[kL2Bcast], pk[kL2Bcast]);
    put(r::kL2UnknownOctets, b[kL2Unknown], pk[kL2Unknown]);
    put(r::kVlanL3RoutedOctetsIn, b[kL3UcastIn] + b[kL3McastIn], pk[kL3UcastIn] + pk[kL3McastIn]);
    put(r::kVlanL3RoutedOctetsOut, b[kL3UcastOut] + b[kL3McastOut], pk[kL3UcastOut] + pk[kL3McastOut]);
    put(r::kVlanL3McastOctetsIn, b[kL3McastIn], pk[kL3McastIn]);
    put(r::kVlanL3McastOctetsOut, b[kL3McastOut], pk[kL3McastOut]);
    put(r::kVlanL3UcastOctetsIn, b[kL3UcastIn], pk[kL3UcastIn]);
    put(r::kVlanL3UcastOctetsOut, b[kL3UcastOut], pk[kL3UcastOut]);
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
