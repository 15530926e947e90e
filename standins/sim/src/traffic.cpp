// The traffic model's flows and their advance.
#include "traffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "flow_slots.h"
#include "packet_credit.h"
#include "tallix_platform/ifidx.h"
#include "wire/messages.h"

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
  double between(double lo, double hi) { return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0; }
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

// Averages stay within [0, kAverageCeiling]: a rate is never negative, and
// no line carries 9.2e18 bytes a second, but the bound is kept here, where
// the averages are made, so that writing them needs no check per value.
inline constexpr double kAverageCeiling = 9.2e18;

template <Kind K>
void run(CounterSet& c, uint64_t dt_ns, StepWeights& memo) {
  // Each flow's whole packets of this step, summed into the averaged pairs
  // as they come.
  uint64_t bytes[kNoPair + 1] = {}, pkts[kNoPair + 1] = {};
  constexpr size_t kFlows = flows_of(K);
#pragma GCC unroll 10
  for (size_t f = 0; f < kFlows; ++f) {
    const uint64_t w = whole_packets(c.credit[f], c.per_ns[f], dt_ns);
    c.packets[f] += w;
    bytes[averaged_pair<K>(f)] += w * c.size[f];
    pkts[averaged_pair<K>(f)] += w;
  }
  // Each sampling slot averages the per-second rate over its own interval;
  // over a step of constant traffic the average moves toward the step's rate
  // by 1 - e^(-dt/interval).
  // The weights depend on the step and the sampling slot only: three
  // exponentials for a step and rate not seen just before (objects asked
  // about together catch up by the same step).
  if (memo.dt_ns != dt_ns || memo.rate != c.rate) {
    const auto rates = c.sample_rates();
    const double dt_s = static_cast<double>(dt_ns) / 1e9;
    for (size_t k = 0; k < 3; ++k) memo.weight[k] = 1.0 - std::exp(-dt_s / static_cast<double>(rates[k]));
    memo.per_s = 1.0 / dt_s;
    memo.dt_ns = dt_ns;
    memo.rate = c.rate;
  }
  constexpr size_t kPairs = K == Kind::kIntf ? 4 : 2;
  // Copies, so that the compiler need not reload them after each store to
  // the averages.
  const double per_s = memo.per_s, weight[3] = {memo.weight[0], memo.weight[1], memo.weight[2]};
#pragma GCC unroll 4
  for (size_t a = 0; a < kPairs; ++a) {
    const double rate[2] = {static_cast<double>(bytes[a]) * per_s, static_cast<double>(pkts[a]) * per_s};
    for (size_t q = 0; q < 2; ++q)
      for (size_t k = 0; k < 3; ++k) {
        double& avg = c.avg[2 * a + q][k];
        const double v = avg + (rate[q] - avg) * weight[k];
        const double below = v < kAverageCeiling ? v : kAverageCeiling;  // NaN cannot arise; it would read as the ceiling
        avg = below > 0 ? below : 0;
      }
  }
}

}  // namespace

Slots CounterSet::slots_less(const uint64_t (&base_packets)[kMaxFlows]) const {
  uint64_t pk[kMaxFlows];
  for (size_t f = 0; f < kMaxFlows; ++f) pk[f] = packets[f] - base_packets[f];
  Slots s;
  auto put = [&s](size_t n, uint64_t v) { s[n] = v; };
  if (kind == Kind::kIntf)
    for_each_slot<Kind::kIntf>(pk, size, put);
  else
    for_each_slot<Kind::kVlan>(pk, size, put);
  return s;
}

Slots CounterSet::totals() const {
  static constexpr uint64_t kNone[kMaxFlows] = {};
  return slots_less(kNone);
}

Slots CounterSet::since_clear() const { return slots_less(base); }

TrafficModel::TrafficModel(const Chassis& chassis, uint64_t seed) {
  intfs_.reserve(chassis.interfaces.size());
  for (const Interface& i : chassis.interfaces) {
    Rng rng{seed ^ (uint64_t{i.if_index} * 0x100000001B3ull)};
    CounterSet c;
    c.key_id = i.if_index;
    c.speed_mbps = static_cast<uint32_t>(i.speed_bps / 1'000'000ull);
    c.kind = Kind::kIntf;
    interface_flows(i, rng, c);
    intfs_.push_back(c);
  }
  vlans_.reserve(chassis.vlans.size());
  for (uint32_t v : chassis.vlans) {
    Rng rng{seed ^ (uint64_t{v} * 0xC2B2AE3D27D4EB4Full)};
    CounterSet c;
    c.key_id = v;
    c.kind = Kind::kVlan;
    vlan_flows(v, rng, c);
    vlans_.push_back(c);
  }
  for (const CounterSet& c : intfs_) intf_keys_.push_back(c.key_id);
  for (const CounterSet& c : vlans_) vlan_keys_.push_back(c.key_id);
}

void TrafficModel::advance(uint64_t dt_ns) { now_ns_ += dt_ns; }

void TrafficModel::catch_up(CounterSet& c) const {
  if (c.run_ns >= now_ns_) return;
  if (c.kind == Kind::kIntf)
    run<Kind::kIntf>(c, now_ns_ - c.run_ns, weights_);
  else
    run<Kind::kVlan>(c, now_ns_ - c.run_ns, weights_);
  c.run_ns = now_ns_;
}

void TrafficModel::catch_up_all() const {
  for (CounterSet& c : intfs_) catch_up(c);
  for (CounterSet& c : vlans_) catch_up(c);
}

namespace {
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

size_t TrafficModel::intf_index(uint32_t if_index) const { return index_of(intf_keys_, if_index, &last_intf_); }

CounterSet* TrafficModel::intf_at(size_t index) {
  CounterSet& c = intfs_[index];
  catch_up(c);
  return &c;
}

CounterSet* TrafficModel::intf(uint32_t if_index) {
  const size_t i = intf_index(if_index);
  return i == npos ? nullptr : intf_at(i);
}

CounterSet* TrafficModel::vlan(uint32_t vlan_id) {
  const size_t i = index_of(vlan_keys_, vlan_id, &last_vlan_);
  if (i == npos) return nullptr;
  CounterSet& c = vlans_[i];
  catch_up(c);
  return &c;
}

std::vector<CounterSet>& TrafficModel::intfs() {
  catch_up_all();
  return intfs_;
}

std::vector<CounterSet>& TrafficModel::vlans() {
  catch_up_all();
  return vlans_;
}

const std::vector<CounterSet>& TrafficModel::intfs() const {
  catch_up_all();
  return intfs_;
}

const std::vector<CounterSet>& TrafficModel::vlans() const {
  catch_up_all();
  return vlans_;
}

void TrafficModel::clear(CounterSet* c, int32_t sec, uint32_t nsec) {
  for (size_t f = 0; f < kMaxFlows; ++f) c->base[f] = c->packets[f];
  c->cleared_sec = sec;
  c->cleared_nsec = nsec;
}

size_t TrafficModel::memory_bytes() const {
  return (intfs_.capacity() + vlans_.capacity()) * sizeof(CounterSet);
}

}  // namespace tallix::sim
