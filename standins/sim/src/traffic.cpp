// The traffic model's flows and their counts over time.
#include "traffic.h"

#include <algorithm>
#include <cmath>

#include "flow_packets.h"
#include "flow_slots.h"

namespace tallix::sim {

namespace {

// splitmix64: a small, well-mixed generator; one stream per object.
struct Rng {
  uint64_t s;
  uint64_t next() {
    uint64_t z = (s += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // uniform in [lo, hi]
  double between(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0;
  }
  uint32_t size(uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(next() % (hi - lo + 1)); }
};

// Packets per second that carry `share` of a line of `bps` at `load` with
// packets of `size` bytes.
double pps_of(uint64_t bps, double load, double share, uint32_t size) {
  return static_cast<double>(bps) * load * share / (8.0 * size);
}

void set_flow(CounterSet& c, size_t f, double pps, uint32_t size) {
  c.size[f] = std::max<uint32_t>(size, 64);
  c.per_ns[f] = per_ns_of(pps);
}

// The flows in IntfFlow order, inbound then outbound.
void interface_flows(const Interface& i, Rng& rng, CounterSet& c) {
  for (size_t dir = 0; dir < 2; ++dir) {
    const size_t f = dir * kIntfFlowsPerDir;
    const double load = rng.between(0.02, 0.35);
    const double v6 = rng.between(0.10, 0.40);
    const double mc = rng.between(0.01, 0.08);
    const uint32_t usize = rng.size(300, 1400), msize = rng.size(90, 600);
    const uint64_t bps = i.speed_bps;
    set_flow(c, f + kV4Ucast, pps_of(bps, load, (1 - v6) * (1 - mc), usize), usize);
    set_flow(c, f + kV4Mcast, pps_of(bps, load, (1 - v6) * mc, msize), msize);
    set_flow(c, f + kV6Ucast, pps_of(bps, load, v6 * (1 - mc), usize + 20), usize + 20);
    set_flow(c, f + kV6Mcast, pps_of(bps, load, v6 * mc, msize + 20), msize + 20);
    // MPLS runs beside the routed traffic, on its own counters.
    const uint32_t lsize = rng.size(200, 1200);
    set_flow(c, f + kMpls, pps_of(bps, rng.between(0.0, 0.05), 1.0, lsize), lsize);
  }
}

// The flows in VlanFlow order.
void vlan_flows(uint32_t vlan, Rng& rng, CounterSet& c) {
  // VLAN 1 carries the most; the others a little each.
  const double bps = (vlan == 1 ? 2e9 : rng.between(5e6, 2e8));
  auto add = [&](size_t f, double share, uint32_t size) { set_flow(c, f, bps * share / (8.0 * size), size); };
  add(kL2Ucast, 0.55, rng.size(300, 1400));
  add(kL2Mcast, 0.04, rng.size(100, 500));
  add(kL2Bcast, 0.01, rng.size(64, 200));
  add(kL2Unknown, 0.005, rng.size(64, 800));
  add(kL3UcastIn, 0.20, rng.size(300, 1400));
  add(kL3McastIn, 0.02, rng.size(100, 500));
  add(kL3UcastOut, 0.16, rng.size(300, 1400));
  add(kL3McastOut, 0.015, rng.size(100, 500));
}

// The rate each average follows: the flows' nominal rates summed per pair,
// per second.
template <Kind K>
void set_nominal(CounterSet& c) {
  double bytes[kNoPair + 1] = {}, pkts[kNoPair + 1] = {};
  for (size_t f = 0; f < flows_of(K); ++f) {
    const double pps = static_cast<double>(c.per_ns[f]) * 1e9 / static_cast<double>(kOnePacket);
    bytes[averaged_pair<K>(f)] += pps * c.size[f];
    pkts[averaged_pair<K>(f)] += pps;
  }
  for (size_t a = 0; a < kNoPair; ++a) {
    c.nominal[2 * a] = std::min(bytes[a], kAverageCeiling);
    c.nominal[2 * a + 1] = std::min(pkts[a], kAverageCeiling);
  }
}

// Requests mostly name objects in key order: the one after the last found
// is tried before the search.
size_t index_of(const std::vector<uint32_t>& keys, uint32_t key, size_t* last) {
  const size_t next = *last == TrafficModel::npos ? 0 : *last + 1;
  if (next < keys.size() && keys[next] == key) return *last = next;
  auto it = std::lower_bound(keys.begin(), keys.end(), key);
  if (it == keys.end() || *it != key) return TrafficModel::npos;
  return *last = static_cast<size_t>(it - keys.begin());
}

}  // namespace

TrafficModel::TrafficModel(const Chassis& chassis, uint64_t seed, TrafficShape shape)
    : profile_(shape, seed) {
  intfs_.reserve(chassis.interfaces.size());
  for (const Interface& i : chassis.interfaces) {
    Rng rng{seed ^ (uint64_t{i.if_index} * 0x100000001B3ull)};
    CounterSet c;
    c.key_id = i.if_index;
    c.at = static_cast<uint32_t>(intfs_.size());
    c.speed_mbps = static_cast<uint32_t>(i.speed_bps / 1'000'000ull);
    c.kind = Kind::kIntf;
    c.group = c.clock = static_cast<uint8_t>(rng.next() % TrafficProfile::kGroups);
    c.aggregate = !i.members.empty();
    if (!c.aggregate) {
      interface_flows(i, rng, c);
      set_nominal<Kind::kIntf>(c);
    }
    intfs_.push_back(c);
  }
  members_.resize(intfs_.size());
  vlans_.reserve(chassis.vlans.size());
  for (uint32_t v : chassis.vlans) {
    Rng rng{seed ^ (uint64_t{v} * 0xC2B2AE3D27D4EB4Full)};
    CounterSet c;
    c.key_id = v;
    c.at = static_cast<uint32_t>(vlans_.size());
    c.kind = Kind::kVlan;
    c.group = c.clock = static_cast<uint8_t>(rng.next() % TrafficProfile::kGroups);
    vlan_flows(v, rng, c);
    set_nominal<Kind::kVlan>(c);
    vlans_.push_back(c);
  }
  intf_marks_.resize(intfs_.size());
  vlan_marks_.resize(vlans_.size());
  for (const CounterSet& c : intfs_) intf_keys_.push_back(c.key_id);
  for (const CounterSet& c : vlans_) vlan_keys_.push_back(c.key_id);
  for (size_t k = 0; k < intfs_.size(); ++k) {
    for (uint32_t m : chassis.interfaces[k].members) {
      const size_t at = intf_index(m);
      if (at != npos && !intfs_[at].aggregate) members_[k].push_back(static_cast<uint32_t>(at));
    }
    if (intfs_[k].aggregate) aggregate_nominal(intfs_[k], intfs_[k].nominal);
  }
  for (CounterSet& c : intfs_) std::copy(c.nominal, c.nominal + kAverages, intf_marks_[c.at].running);
  for (CounterSet& c : vlans_) std::copy(c.nominal, c.nominal + kAverages, vlan_marks_[c.at].running);
  last_intf_ = npos;
  refresh_flow_time();
}

const std::vector<uint32_t>& TrafficModel::members(const CounterSet& c) const {
  static const std::vector<uint32_t> kNone;
  return c.kind == Kind::kIntf ? members_[c.at] : kNone;
}

FlowCount TrafficModel::member_sum(const CounterSet& c, size_t f) const {
  FlowCount sum{0, 0};
  for (uint32_t at : members_[c.at]) {
    const CounterSet& m = intfs_[at];
    const uint64_t pk = packets_in(m.per_ns[f], flow_ns(m));
    sum.bytes += pk * m.size[f];
    sum.packets += pk;
  }
  return sum;
}

void TrafficModel::aggregate_nominal(const CounterSet& c, double* out) const {
  std::fill(out, out + kAverages, 0.0);
  for (uint32_t at : members_[c.at])
    if (!intfs_[at].stopped)
      for (size_t a = 0; a < kAverages; ++a)
        out[a] = std::min(out[a] + intf_marks_[at].running[a], kAverageCeiling);
}

void TrafficModel::retarget(CounterSet* c, const double* target) {
  // As a rate change does, with the same rate: the averages go on from
  // where they are toward the new target.
  const Averages now = averages(*c);
  Marks& m = (c->kind == Kind::kIntf ? intf_marks_ : vlan_marks_)[c->at];
  for (size_t a = 0; a < kAverages; ++a) {
    c->nominal[a] = target[a];
    for (size_t k = 0; k < 3; ++k) m.lead[a][k] = std::clamp(now[a][k], 0.0, kAverageCeiling) - target[a];
  }
  c->anchored = true;
  c->anchor_ns = now_ns_;
}

void TrafficModel::set_running(CounterSet* c, bool running) {
  if (c->stopped != running) return;  // already so
  if (running) {
    // What it lost: its group's flow time now less its flow time held.
    c->shift_ns = flow_now_[c->group] + c->shift_ns;
    c->clock = c->group;
    c->stopped = false;
  } else {
    c->shift_ns = 0 - (flow_now_[c->group] - c->shift_ns);  // minus its flow time, held
    c->clock = kStoppedClock;
    c->stopped = true;
  }
  if (!c->aggregate) {
    static constexpr double kZero[kAverages] = {};
    retarget(c, running ? intf_marks_[c->at].running : kZero);
  }
  for (CounterSet& pc : intfs_) {
    if (!pc.aggregate) continue;
    const auto& ms = members_[pc.at];
    if (std::find(ms.begin(), ms.end(), c->at) == ms.end()) continue;
    double target[kAverages];
    aggregate_nominal(pc, target);
    retarget(&pc, target);
  }
}

size_t TrafficModel::intf_index(uint32_t if_index) const {
  return index_of(intf_keys_, if_index, &last_intf_);
}

CounterSet* TrafficModel::intf(uint32_t if_index) {
  const size_t i = intf_index(if_index);
  return i == npos ? nullptr : intf_at(i);
}

CounterSet* TrafficModel::vlan(uint32_t vlan_id) {
  const size_t i = index_of(vlan_keys_, vlan_id, &last_vlan_);
  return i == npos ? nullptr : &vlans_[i];
}

namespace {
template <typename Count>
Slots slots_of(const CounterSet& c, Count&& count) {
  Slots s;
  auto put = [&s](size_t n, uint64_t bytes, uint64_t packets) {
    s[n] = bytes;
    s[n + 1] = packets;
  };
  if (c.kind == Kind::kIntf)
    for_each_slot_pair<Kind::kIntf>(count, put);
  else
    for_each_slot_pair<Kind::kVlan>(count, put);
  return s;
}
}  // namespace

Slots TrafficModel::slots_less(const CounterSet& c, bool since_clear) const {
  const bool cut = since_clear && c.cleared;
  if (c.aggregate) {
    const Marks& m = marks(c);
    return slots_of(c, [&](size_t f) {
      const FlowCount n = member_sum(c, f);
      return cut ? FlowCount{n.bytes - m.base_bytes[f], n.packets - m.base[f]} : n;
    });
  }
  const uint64_t t = flow_ns(c);
  const uint64_t* b = base(c);
  return slots_of(c, [&](size_t f) {
    const uint64_t pk = packets_in(c.per_ns[f], t) - (cut ? b[f] : 0);
    return FlowCount{pk * c.size[f], pk};
  });
}

Slots TrafficModel::totals(const CounterSet& c) const { return slots_less(c, false); }

Slots TrafficModel::since_clear(const CounterSet& c) const { return slots_less(c, true); }

void TrafficModel::refresh_decay(const CounterSet& c) const {
  const auto rates = c.sample_rates();
  const double since_s = static_cast<double>(now_ns_ - c.anchor_ns) / 1e9;
  for (size_t k = 0; k < 3; ++k) {
    const double x = -since_s / static_cast<double>(rates[k]);
    decay_.left[k] = std::exp(x);
    decay_.reached[k] = -std::expm1(x);
  }
  decay_.since_ns = now_ns_ - c.anchor_ns;
  decay_.rate = c.rate;
}

Averages TrafficModel::averages(const CounterSet& c) const {
  // Before any rate change an average has come from 0 toward its rate by
  // `reached`; after one, nominal + lead * left lies between the average at
  // the anchor and the rate it follows. Either way it stays within
  // [0, kAverageCeiling].
  const Decay& d = decay(c);
  Averages avg;
  for (size_t a = 0; a < kAverages; ++a)
    for (size_t k = 0; k < 3; ++k)
      avg[a][k] = c.anchored ? c.nominal[a] + marks(c).lead[a][k] * d.left[k] : c.nominal[a] * d.reached[k];
  return avg;
}

void TrafficModel::clear(CounterSet* c, int32_t sec, uint32_t nsec) {
  Marks& m = (c->kind == Kind::kIntf ? intf_marks_ : vlan_marks_)[c->at];
  if (c->aggregate) {
    for (size_t f = 0; f < kMaxFlows; ++f) {
      const FlowCount n = member_sum(*c, f);
      m.base[f] = n.packets;
      m.base_bytes[f] = n.bytes;
    }
  } else {
    const uint64_t t = flow_ns(*c);
    for (size_t f = 0; f < kMaxFlows; ++f) m.base[f] = packets_in(c->per_ns[f], t);
  }
  c->cleared = true;
  c->cleared_sec = sec;
  c->cleared_nsec = nsec;
}

void TrafficModel::set_sampling_rate(CounterSet* c, uint32_t rate) {
  // Each average's lead on its rate from here on is where it stands now (as
  // averages() reads it), held within the bounds so that no series of
  // changes can creep an average past them by its roundings. Written out
  // per case so that a change of many ports reads each port's state once.
  const Decay& d = decay(*c);
  Marks& m = (c->kind == Kind::kIntf ? intf_marks_ : vlan_marks_)[c->at];
  if (c->anchored) {
    for (size_t a = 0; a < kAverages; ++a)
      for (size_t k = 0; k < 3; ++k)
        m.lead[a][k] =
            std::clamp(c->nominal[a] + m.lead[a][k] * d.left[k], 0.0, kAverageCeiling) - c->nominal[a];
  } else {
    for (size_t a = 0; a < kAverages; ++a)
      for (size_t k = 0; k < 3; ++k)
        m.lead[a][k] = std::clamp(c->nominal[a] * d.reached[k], 0.0, kAverageCeiling) - c->nominal[a];
  }
  c->anchored = true;
  c->anchor_ns = now_ns_;
  c->rate = rate;
}

size_t TrafficModel::memory_bytes() const {
  size_t member_bytes = members_.capacity() * sizeof(decltype(members_)::value_type);
  for (const auto& ms : members_) member_bytes += ms.capacity() * sizeof(uint32_t);
  return member_bytes + (intfs_.capacity() + vlans_.capacity()) * sizeof(CounterSet) +
         (intf_marks_.capacity() + vlan_marks_.capacity()) * sizeof(Marks);
}

}  // namespace tallix::sim
