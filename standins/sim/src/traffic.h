// The traffic model: counters of every interface and VLAN, advanced by
// simulated traffic over a steppable clock.
//
// Each object carries a few flows in a fixed order (IPv4/IPv6
// unicast/multicast and MPLS, in and out, for an interface; L2 and L3
// classes for a VLAN). A flow has a packet rate and a fixed packet size of
// at least 64 bytes, and counts its whole packets; a counter slot is the sum
// of the flows that feed it (an IPv4 unicast packet in counts in IPv4
// unicast in, unicast in and routed in), so
//   routed = unicast + multicast, unicast = IPv4 + IPv6 unicast,
//   multicast = IPv4 + IPv6 multicast   (each direction),
//   bytes >= 64 * packets               (every pair of slots),
// hold exactly at every instant, and MPLS counts on its own.
//
// Totals run from the service's start and are never cleared (the SNMP
// view); a clear records each flow's packets as the new base of the
// operator's view.
#ifndef TALLIX_SIM_TRAFFIC_H
#define TALLIX_SIM_TRAFFIC_H

#include <array>
#include <cstdint>
#include <vector>

#include "tallix_sim/chassis.h"

namespace tallix::sim {

inline constexpr size_t kSlots = 32;
inline constexpr uint32_t kDefaultRate = 30;  // sampling interval of slot 0, seconds
inline constexpr uint32_t kMaxRate = 3600;

using Slots = std::array<uint64_t, kSlots>;

enum class Kind : uint8_t { kIntf, kVlan };

// An interface's flows: five per direction, inbound first.
inline constexpr size_t kIntfFlowsPerDir = 5;
enum IntfFlow : size_t { kV4Ucast, kV4Mcast, kV6Ucast, kV6Mcast, kMpls };
// A VLAN's flows.
enum VlanFlow : size_t { kL2Ucast, kL2Mcast, kL2Bcast, kL2Unknown, kL3UcastIn, kL3McastIn, kL3UcastOut, kL3McastOut };

inline constexpr size_t kMaxFlows = 10;
constexpr size_t flows_of(Kind k) { return k == Kind::kIntf ? 2 * kIntfFlowsPerDir : 8; }

// The eight averaged quantities, in the order of the record's averages
// arrays: L3 bytes/packets in, L3 bytes/packets out, MPLS bytes/packets in,
// MPLS bytes/packets out.
inline constexpr size_t kAverages = 8;

// One object's state. What a record reads comes first and together (a
// 10,000-port get does not keep every object in cache); what only the
// catch-up reads follows.
struct CounterSet {
  uint64_t packets[kMaxFlows] = {};  // each flow's, since the service started
  uint64_t base[kMaxFlows] = {};     // each flow's at the last clear
  uint32_t size[kMaxFlows] = {};     // bytes per packet
  uint32_t key_id = 0;
  uint32_t speed_mbps = 0;  // interfaces
  uint32_t rate = kDefaultRate;
  int32_t cleared_sec = 0;
  uint32_t cleared_nsec = 0;
  Kind kind = Kind::kIntf;
  // Per sampling slot, per second; always within [0, 9.2e18], where
  // rounding them to whole numbers is one add and one conversion.
  std::array<std::array<double, 3>, kAverages> avg{};

  uint64_t per_ns[kMaxFlows] = {};  // packets per ns, fixed point (packet_credit.h)
  uint64_t credit[kMaxFlows] = {};  // fractions of a packet not yet whole
  uint64_t run_ns = 0;              // how far this object's traffic has run

  // The counter slots from the flows' packets less `base` (each flow's),
  // slots outside the object's view 0.
  Slots slots_less(const uint64_t (&base_packets)[kMaxFlows]) const;
  Slots totals() const;       // the SNMP view
  Slots since_clear() const;  // the operator's view
  std::array<uint32_t, 3> sample_rates() const { return {rate, 2 * rate, 10 * rate}; }
};

// The weights of the averages for one step of one sampling rate.
struct StepWeights {
  uint64_t dt_ns = 0;
  uint32_t rate = 0;
  double weight[3] = {0, 0, 0};
  double per_s = 0;  // 1 / the step in seconds
};

// The traffic runs lazily: advance() only moves the model's clock, and each
// object catches up when it is looked at, so that a request costs what it
// touches, not the size of the chassis. An object's counters depend only on
// the time that passed (packets carry their fractions over), so when it
// catches up does not change what it counts.
class TrafficModel {
 public:
  TrafficModel(const Chassis& chassis, uint64_t seed);

  // Runs the traffic forward by dt nanoseconds.
  void advance(uint64_t dt_ns);

  // Each of these brings what it returns up to the model's clock first.
  CounterSet* intf(uint32_t if_index);
  // The position of an interface in the chassis's if_index order (the
  // order of Chassis::interfaces), or npos; and the object at a position.
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t intf_index(uint32_t if_index) const;
  CounterSet* intf_at(size_t index);
  CounterSet* vlan(uint32_t vlan_id);
  std::vector<CounterSet>& intfs();
  std::vector<CounterSet>& vlans();
  const std::vector<CounterSet>& intfs() const;
  const std::vector<CounterSet>& vlans() const;

  // Zeroes the operator's view: the totals become the base.
  static void clear(CounterSet* c, int32_t sec, uint32_t nsec);

  size_t memory_bytes() const;

 private:
  void catch_up(CounterSet& c) const;
  void catch_up_all() const;

  uint64_t now_ns_ = 0;                    // how far the model's clock has run
  mutable std::vector<CounterSet> intfs_;  // in the chassis's if_index order
  mutable std::vector<CounterSet> vlans_;  // in VLAN order
  // The objects' keys, in the same order: a lookup searches these few
  // cache lines instead of the large objects themselves.
  std::vector<uint32_t> intf_keys_;
  std::vector<uint32_t> vlan_keys_;
  mutable size_t last_intf_ = npos;  // the last position found
  mutable size_t last_vlan_ = npos;
  mutable StepWeights weights_;
};

}  // namespace tallix::sim

#endif
