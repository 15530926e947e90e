// Which counter slots each flow feeds. A slot is the sum of the packets (or
// the bytes: packets times the flow's size) of the flows that feed it, so
// every slot follows from the flows' counts, and an aggregate slot is
// always the sum of the slots it aggregates.
#ifndef TALLIX_SIM_FLOW_SLOTS_H
#define TALLIX_SIM_FLOW_SLOTS_H

#include <array>
#include <cstdint>

#include "traffic.h"
#include "wire/messages.h"

namespace tallix::sim {

// Hands put(slot, value) every one of the 32 slots of an object of kind K,
// in slot order, from each flow's packet count; slots outside the view
// get 0. Written out slot by slot, so that the sums stay in registers.
template <Kind K, typename Put>
inline void for_each_slot(const uint64_t (&pk)[kMaxFlows], const uint32_t (&size)[kMaxFlows], Put&& put) {
  namespace r = wire::rec;
  uint64_t b[kMaxFlows];
  for (size_t f = 0; f < flows_of(K); ++f) b[f] = pk[f] * size[f];
  if constexpr (K == Kind::kIntf) {
    static_assert(r::kL3RoutedBytesOut - r::kL3RoutedBytesIn == 14 && r::kMplsUcastBytesIn == 28);
    for (size_t dir = 0; dir < 2; ++dir) {
      const size_t f = dir * kIntfFlowsPerDir;
      const size_t v4u = f + kV4Ucast, v4m = f + kV4Mcast, v6u = f + kV6Ucast, v6m = f + kV6Mcast;
      const size_t o = dir * 14;
      put(o + r::kL3RoutedBytesIn, b[v4u] + b[v4m] + b[v6u] + b[v6m]);
      put(o + r::kL3RoutedPacketsIn, pk[v4u] + pk[v4m] + pk[v6u] + pk[v6m]);
      put(o + r::kL3Ipv4UcastBytesIn, b[v4u]);
      put(o + r::kL3Ipv4UcastPacketsIn, pk[v4u]);
      put(o + r::kL3Ipv4McastBytesIn, b[v4m]);
      put(o + r::kL3Ipv4McastPacketsIn, pk[v4m]);
      put(o + r::kL3Ipv6UcastBytesIn, b[v6u]);
      put(o + r::kL3Ipv6UcastPacketsIn, pk[v6u]);
      put(o + r::kL3Ipv6McastBytesIn, b[v6m]);
      put(o + r::kL3Ipv6McastPacketsIn, pk[v6m]);
      put(o + r::kL3UcastBytesIn, b[v4u] + b[v6u]);
      put(o + r::kL3UcastPacketsIn, pk[v4u] + pk[v6u]);
      put(o + r::kL3McastBytesIn, b[v4m] + b[v6m]);
      put(o + r::kL3McastPacketsIn, pk[v4m] + pk[v6m]);
    }
    put(r::kMplsUcastBytesIn, b[kMpls]);
    put(r::kMplsUcastPacketsIn, pk[kMpls]);
    put(r::kMplsUcastBytesOut, b[kIntfFlowsPerDir + kMpls]);
    put(r::kMplsUcastPacketsOut, pk[kIntfFlowsPerDir + kMpls]);
  } else {
    static_assert(r::kL2UcastOctets == 8 && r::kVlanL3UcastPacketsOut == 27);
    for (size_t s = 0; s < r::kL2UcastOctets; ++s) put(s, 0);
    put(r::kL2UcastOctets, b[kL2Ucast]);
    put(r::kL2UcastPackets, pk[kL2Ucast]);
    put(r::kL2McastOctets, b[kL2Mcast]);
    put(r::kL2McastPackets, pk[kL2Mcast]);
    put(r::kL2BcastOctets, b[kL2Bcast]);
    put(r::kL2BcastPackets, pk[kL2Bcast]);
    put(r::kL2UnknownOctets, b[kL2Unknown]);
    put(r::kL2UnknownPackets, pk[kL2Unknown]);
    put(r::kVlanL3RoutedOctetsIn, b[kL3UcastIn] + b[kL3McastIn]);
    put(r::kVlanL3RoutedPacketsIn, pk[kL3UcastIn] + pk[kL3McastIn]);
    put(r::kVlanL3RoutedOctetsOut, b[kL3UcastOut] + b[kL3McastOut]);
    put(r::kVlanL3RoutedPacketsOut, pk[kL3UcastOut] + pk[kL3McastOut]);
    put(r::kVlanL3McastOctetsIn, b[kL3McastIn]);
    put(r::kVlanL3McastPacketsIn, pk[kL3McastIn]);
    put(r::kVlanL3McastOctetsOut, b[kL3McastOut]);
    put(r::kVlanL3McastPacketsOut, pk[kL3McastOut]);
    put(r::kVlanL3UcastOctetsIn, b[kL3UcastIn]);
    put(r::kVlanL3UcastPacketsIn, pk[kL3UcastIn]);
    put(r::kVlanL3UcastOctetsOut, b[kL3UcastOut]);
    put(r::kVlanL3UcastPacketsOut, pk[kL3UcastOut]);
    for (size_t s = r::kVlanL3UcastPacketsOut + 1; s < kSlots; ++s) put(s, 0);
  }
}

// The flows each averaged pair of slots (bytes, packets) follows, in the
// order of the averages: L3 routed in, L3 routed out, MPLS in, MPLS out;
// a VLAN has no MPLS.
struct FlowRange {
  size_t first, count;
};
template <Kind K>
constexpr std::array<FlowRange, 4> averaged_flows() {
  if constexpr (K == Kind::kIntf)
    return {{{kV4Ucast, 4}, {kIntfFlowsPerDir + kV4Ucast, 4}, {kMpls, 1}, {kIntfFlowsPerDir + kMpls, 1}}};
  else
    return {{{kL3UcastIn, 2}, {kL3UcastOut, 2}, {0, 0}, {0, 0}}};
}

}  // namespace tallix::sim

#endif
