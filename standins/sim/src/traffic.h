// The traffic model: counters of every interface and VLAN, advanced by
// simulated traffic over a steppable clock.
//
// Each object carries a few flows (IPv4/IPv6 unicast/multicast in and out,
// MPLS in and out for an interface; L2 and L3 classes for a VLAN). A flow
// has a packet rate and a fixed packet size of at least 64 bytes; every
// packet it sends is added to each counter slot the flow feeds (an IPv4
// unicast packet in adds to IPv4 unicast in, unicast in and routed in), so
//   routed = unicast + multicast, unicast = IPv4 + IPv6 unicast,
//   multicast = IPv4 + IPv6 multicast   (each direction),
//   bytes >= 64 * packets               (every pair of slots),
// hold exactly at every instant, and MPLS counts on its own.
//
// Totals run from the service's start and are never cleared (the SNMP
// view); a clear records the totals as the new base of the operator's view.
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

// Where a flow's unused feeds go: a pair past the counter slots.
inline constexpr uint8_t kSpareSlot = kSlots;

struct Flow {
  uint64_t pps_milli = 0;  // packets per 1000 s
  uint64_t credit = 0;     // packet-nanoseconds not yet whole packets: below one packet (10^12)
  uint32_t size = 64;      // bytes per packet
  uint8_t feeds = 0;       // how many slot pairs below are used; the rest are kSpareSlot
  uint8_t bytes_slot[3] = {0, 0, 0};
};

// An object's flows, kept inside the object: catching up reads them beside
// the counters they feed, with no pointer to follow.
inline constexpr size_t kMaxFlows = 10;
class Flows {
 public:
  void push_back(const Flow& f) {
    if (n_ < kMaxFlows) f_[n_++] = f;
  }
  Flow* begin() { return f_.data(); }
  Flow* end() { return f_.data() + n_; }
  const Flow* begin() const { return f_.data(); }
  const Flow* end() const { return f_.data() + n_; }
  size_t size() const { return n_; }

 private:
  std::array<Flow, kMaxFlows> f_{};
  size_t n_ = 0;
};

// The eight averaged quantities, in the order of the record's averages
// arrays: L3 bytes/packets in, L3 bytes/packets out, MPLS bytes/packets in,
// MPLS bytes/packets out.
inline constexpr size_t kAverages = 8;

struct CounterSet {
  uint32_t key_id = 0;
  Slots total{};  // since the service started
  Slots base{};   // totals at the last clear
  int32_t cleared_sec = 0;
  uint32_t cleared_nsec = 0;
  Flows flows;
  uint32_t rate = kDefaultRate;
  std::array<std::array<double, 3>, kAverages> avg{};  // per sampling slot, per second
  uint64_t run_ns = 0;  // how far this object's traffic has run

  Slots since_clear() const;
  std::array<uint32_t, 3> sample_rates() const;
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
  void catch_up(CounterSet& c, bool vlan) const;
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
