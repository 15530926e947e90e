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
//
// A flow counts over its object's flow time (traffic_profile.h): the
// clock, shaped by the traffic profile, less the time its port was
// stopped (operationally down). A port-channel with members counts
// nothing of its own: each of its slots is the sum of its members'.
#ifndef TALLIX_SIM_TRAFFIC_H
#define TALLIX_SIM_TRAFFIC_H

#include <array>
#include <cstdint>
#include <vector>

#include "tallix_sim/chassis.h"
#include "tallix_sim/config.h"
#include "traffic_profile.h"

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
enum VlanFlow : size_t {
  kL2Ucast,
  kL2Mcast,
  kL2Bcast,
  kL2Unknown,
  kL3UcastIn,
  kL3McastIn,
  kL3UcastOut,
  kL3McastOut
};

inline constexpr size_t kMaxFlows = 10;

// A flow's count over some span: its bytes and its packets.
struct FlowCount {
  uint64_t bytes, packets;
};
constexpr size_t flows_of(Kind k) { return k == Kind::kIntf ? 2 * kIntfFlowsPerDir : 8; }

// The eight averaged quantities, in the order of the record's averages
// arrays: L3 bytes/packets in, L3 bytes/packets out, MPLS bytes/packets in,
// MPLS bytes/packets out; each per sampling slot, per second.
inline constexpr size_t kAverages = 8;
using Averages = std::array<std::array<double, 3>, kAverages>;

// Averages stay within [0, kAverageCeiling]: no line carries 9.2e18 bytes
// a second, and within it rounding an average to a whole number is one add
// and one conversion.
inline constexpr double kAverageCeiling = 9.2e18;

// One object's state: what every record reads, kept small and together (a
// 10,000-port get streams every object through the cache). What a clear
// and a rate change leave behind is kept apart, in Marks.
struct CounterSet {
  uint64_t per_ns[kMaxFlows] = {};  // each flow's packets per ns, fixed point (flow_packets.h)
  uint32_t size[kMaxFlows] = {};  // each flow's bytes per packet
  // The rate each average follows, per second.
  double nominal[kAverages] = {};
  uint64_t anchor_ns = 0;  // when the sampling rate last changed
  // Its flow time is the flow time of its clock less this: while it runs,
  // its group's clock, less what it lost while stopped; while stopped, the
  // stopped clock (always 0), less minus its flow time when it stopped
  // (mod 2^64). A record reads a clock and this word, with no branch.
  uint64_t shift_ns = 0;
  uint32_t key_id = 0;
  uint32_t at = 0;  // the object's position in its table
  uint32_t speed_mbps = 0;  // interfaces
  uint32_t rate = kDefaultRate;
  int32_t cleared_sec = 0;
  uint32_t cleared_nsec = 0;
  Kind kind = Kind::kIntf;
  bool cleared = false;  // Marks::base holds the last clear's
  bool anchored = false;  // Marks::lead holds the last rate change's
  bool stopped = false;  // its port is down: its flows count nothing
  bool aggregate = false;  // a port-channel whose slots are its members' sums
  uint8_t group = 0;  // its burst group in the traffic profile
  uint8_t clock = 0;  // its group while it runs; kStoppedClock while stopped

  std::array<uint32_t, 3> sample_rates() const { return {rate, 2 * rate, 10 * rate}; }
};

// What a clear and a rate change leave behind, read only once they happened.
struct Marks {
  uint64_t base[kMaxFlows] = {};  // each flow's packets at the last clear
  // How far each average stood from the rate it follows at anchor_ns, the
  // last rate change (before any, every average started from 0 at 0).
  Averages lead{};
  // Aggregates: each flow's bytes at the last clear (their members' packet
  // sizes differ, so bytes are no multiple of packets).
  uint64_t base_bytes[kMaxFlows] = {};
  // The rates the averages follow while the port runs (CounterSet::nominal
  // is 0 while it is stopped).
  double running[kAverages] = {};
};

// The traffic is a function of the model's clock: a flow's packets are its
// rate times the time since the start, and each average closes the lead it
// had at its anchor on the rate it follows by 1 - e^(-t/interval), as an
// average of constant traffic does. So a request costs what it touches,
// not the size of the chassis, and when an object is looked at does not
// change what it reads.
class TrafficModel {
 public:
  TrafficModel(const Chassis& chassis, uint64_t seed, TrafficShape shape = TrafficShape::kFlat);

  // Runs the traffic forward by dt nanoseconds.
  void advance(uint64_t dt_ns) {
    now_ns_ += dt_ns;
    refresh_flow_time();
  }
  uint64_t now_ns() const { return now_ns_; }
  // The time c's flows have counted over, now.
  uint64_t flow_ns(const CounterSet& c) const { return flow_now_[c.clock] - c.shift_ns; }
  // An aggregate's flow f now: the sum over its members.
  FlowCount member_sum(const CounterSet& c, size_t f) const;
  // Positions of an aggregate's members (empty for any other object).
  const std::vector<uint32_t>& members(const CounterSet& c) const;

  // Stops or resumes c's flows (its port went down or came up); its
  // averages turn toward 0, or back toward its rates, from where they are.
  // Aggregates with c among their members follow with their averages.
  void set_running(CounterSet* c, bool running);

  CounterSet* intf(uint32_t if_index);
  // The position of an interface in the chassis's if_index order (the
  // order of Chassis::interfaces), or npos; and the object at a position.
  static constexpr size_t npos = static_cast<size_t>(-1);
  size_t intf_index(uint32_t if_index) const;
  CounterSet* intf_at(size_t index) { return &intfs_[index]; }
  CounterSet* vlan(uint32_t vlan_id);
  std::vector<CounterSet>& intfs() { return intfs_; }
  std::vector<CounterSet>& vlans() { return vlans_; }
  const std::vector<CounterSet>& intfs() const { return intfs_; }
  const std::vector<CounterSet>& vlans() const { return vlans_; }

  // The counter slots now: since the start (the SNMP view) and since the
  // last clear (the operator's view).
  Slots totals(const CounterSet& c) const;
  Slots since_clear(const CounterSet& c) const;
  // Each flow's packets at the last clear (0 before any).
  const uint64_t* base(const CounterSet& c) const {
    static constexpr uint64_t kNone[kMaxFlows] = {};
    return c.cleared ? marks(c).base : kNone;
  }
  const Marks& marks(const CounterSet& c) const {
    return (c.kind == Kind::kIntf ? intf_marks_ : vlan_marks_)[c.at];
  }
  // How far the averages of c have come since its anchor, per sampling slot.
  struct Decay {
    uint64_t since_ns = ~uint64_t{0};
    uint32_t rate = 0;
    double left[3] = {0, 0,
                      0};  // e^(-(now - anchor) / interval): the part of its lead an average still holds
    double reached[3] = {0, 0, 0};  // 1 - left: how far an average that started at 0 has come to its rate
  };
  const Decay& decay(const CounterSet& c) const {
    if (decay_.rate != c.rate || decay_.since_ns != now_ns_ - c.anchor_ns) refresh_decay(c);
    return decay_;
  }
  Averages averages(const CounterSet& c) const;

  // Zeroes the operator's view: each flow's packets now become its base.
  void clear(CounterSet* c, int32_t sec, uint32_t nsec);
  // Sets the sampling rate; the averages go on from where they are now.
  void set_sampling_rate(CounterSet* c, uint32_t rate);

  size_t memory_bytes() const;

 private:
  void refresh_decay(const CounterSet& c) const;
  Slots slots_less(const CounterSet& c, bool since_clear) const;
  void refresh_flow_time() {
    for (unsigned g = 0; g < TrafficProfile::kGroups; ++g) flow_now_[g] = profile_.flow_ns(g, now_ns_);
  }
  // Moves c's averages to follow `target` from where they are now.
  void retarget(CounterSet* c, const double* target);
  void aggregate_nominal(const CounterSet& c, double* out) const;

  TrafficProfile profile_;
  // Each group's flow time now, and the stopped clock's (always 0).
  static constexpr unsigned kStoppedClock = TrafficProfile::kGroups;
  uint64_t flow_now_[TrafficProfile::kGroups + 1] = {};
  std::vector<std::vector<uint32_t>> members_;  // per interface position; aggregates only
  uint64_t now_ns_ = 0;  // how far the model's clock has run
  std::vector<CounterSet> intfs_;  // in the chassis's if_index order
  std::vector<CounterSet> vlans_;  // in VLAN order
  std::vector<Marks> intf_marks_;  // in the same orders
  std::vector<Marks> vlan_marks_;
  // The objects' keys, in the same order: a lookup searches these few
  // cache lines instead of the large objects themselves.
  std::vector<uint32_t> intf_keys_;
  std::vector<uint32_t> vlan_keys_;
  mutable size_t last_intf_ = npos;  // the last position found
  mutable size_t last_vlan_ = npos;
  // The decay of the last object asked about: objects asked about together
  // share their anchor and rate, so three exponentials serve a request.
  mutable Decay decay_;
};

}  // namespace tallix::sim

#endif
