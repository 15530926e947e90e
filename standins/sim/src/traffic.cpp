// The traffic model's flows and their advance.
#include "traffic.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "packet_credit.h"
#include "tallix_platform/ifidx.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace {

namespace r = wire::rec;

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

Flow flow(double pps, uint32_t size, std::initializer_list<uint8_t> bytes_slots) {
  Flow f;
  f.pps_milli = static_cast<uint64_t>(std::llround(pps * 1000.0));
  f.size = std::max<uint32_t>(size, 64);
  // Unused feeds add to a pair of spare slots past the counters, so that
  // every flow adds to three pairs without a branch.
  for (uint8_t& s : f.bytes_slot) s = kSpareSlot;
  for (uint8_t s : bytes_slots) f.bytes_slot[f.feeds++] = s;
  return f;
}

// Packets per second that carry `share` of a line of `bps` at `load` with
// packets of `size` bytes.
double pps_of(uint64_t bps, double load, double share, uint32_t size) {
  return static_cast<double>(bps) * load * share / (8.0 * size);
}

Flows interface_flows(const Interface& i, Rng& rng) {
  Flows flows;
  const size_t out = r::kL3RoutedBytesOut - r::kL3RoutedBytesIn;  // 14: outbound slots follow inbound ones
  for (size_t dir = 0; dir < 2; ++dir) {
    const uint8_t o = static_cast<uint8_t>(dir * out);
    const double load = rng.between(0.02, 0.35);
    const double v6 = rng.between(0.10, 0.40);
    const double mc = rng.between(0.01, 0.08);
    const uint32_t usize = rng.size(300, 1400), msize = rng.size(90, 600);
    const uint64_t bps = i.speed_bps;
    flows.push_back(flow(pps_of(bps, load, (1 - v6) * (1 - mc), usize), usize,
                         {uint8_t(r::kL3Ipv4UcastBytesIn + o), uint8_t(r::kL3UcastBytesIn + o), uint8_t(r::kL3RoutedBytesIn + o)}));
    flows.push_back(flow(pps_of(bps, load, (1 - v6) * mc, msize), msize,
                         {uint8_t(r::kL3Ipv4McastBytesIn + o), uint8_t(r::kL3McastBytesIn + o), uint8_t(r::kL3RoutedBytesIn + o)}));
    flows.push_back(flow(pps_of(bps, load, v6 * (1 - mc), usize + 20), usize + 20,
                         {uint8_t(r::kL3Ipv6UcastBytesIn + o), uint8_t(r::kL3UcastBytesIn + o), uint8_t(r::kL3RoutedBytesIn + o)}));
    flows.push_back(flow(pps_of(bps, load, v6 * mc, msize + 20), msize + 20,
                         {uint8_t(r::kL3Ipv6McastBytesIn + o), uint8_t(r::kL3McastBytesIn + o), uint8_t(r::kL3RoutedBytesIn + o)}));
    // MPLS runs beside the routed traffic, on its own counters.
    const uint8_t mpls = dir == 0 ? uint8_t(r::kMplsUcastBytesIn) : uint8_t(r::kMplsUcastBytesOut);
    const uint32_t lsize = rng.size(200, 1200);
    flows.push_back(flow(pps_of(bps, rng.between(0.0, 0.05), 1.0, lsize), lsize, {mpls}));
  }
  return flows;
}

Flows vlan_flows(uint32_t vlan, Rng& rng) {
  // VLAN 1 carries the most; the others a little each.
  const double bps = (vlan == 1 ? 2e9 : rng.between(5e6, 2e8));
  Flows flows;
  auto add = [&](double share, uint32_t size, std::initializer_list<uint8_t> slots) {
    flows.push_back(flow(bps * share / (8.0 * size), size, slots));
  };
  add(0.55, rng.size(300, 1400), {uint8_t(r::kL2UcastOctets)});
  add(0.04, rng.size(100, 500), {uint8_t(r::kL2McastOctets)});
  add(0.01, rng.size(64, 200), {uint8_t(r::kL2BcastOctets)});
  add(0.005, rng.size(64, 800), {uint8_t(r::kL2UnknownOctets)});
  add(0.20, rng.size(300, 1400), {uint8_t(r::kVlanL3UcastOctetsIn), uint8_t(r::kVlanL3RoutedOctetsIn)});
  add(0.02, rng.size(100, 500), {uint8_t(r::kVlanL3McastOctetsIn), uint8_t(r::kVlanL3RoutedOctetsIn)});
  add(0.16, rng.size(300, 1400), {uint8_t(r::kVlanL3UcastOctetsOut), uint8_t(r::kVlanL3RoutedOctetsOut)});
  add(0.015, rng.size(100, 500), {uint8_t(r::kVlanL3McastOctetsOut), uint8_t(r::kVlanL3RoutedOctetsOut)});
  return flows;
}

// The byte slots whose rate each average follows, per view.
constexpr uint8_t kIntfAvgSlots[4] = {r::kL3RoutedBytesIn, r::kL3RoutedBytesOut, r::kMplsUcastBytesIn, r::kMplsUcastBytesOut};
constexpr uint8_t kVlanAvgSlots[4] = {r::kVlanL3RoutedOctetsIn, r::kVlanL3RoutedOctetsOut, 0xFF, 0xFF};

void run(CounterSet& c, uint64_t dt_ns, const uint8_t (&avg_slots)[4], StepWeights& memo) {
  // This step's additions, slot by slot, gathered apart from the totals:
  // the flows' adds to a slot do not wait on one another's stores to the
  // object, and the averages read the step's traffic from here.
  // Zeroed by whole 16-byte stores: a fill of this size would otherwise
  // become a string instruction slower than the step itself.
  alignas(16) uint64_t step[kSpareSlot + 2];
  using Pair = uint64_t __attribute__((vector_size(16)));
  constexpr size_t kPairs = (kSpareSlot + 2) / 2;
  static_assert(sizeof step == kPairs * sizeof(Pair));
#pragma GCC unroll 17
  for (size_t n = 0; n < kPairs; ++n) {
    const Pair zero = {0, 0};
    std::memcpy(&step[2 * n], &zero, sizeof zero);
  }
  for (Flow& f : c.flows) {
    const uint64_t packets = whole_packets(f.credit, f.pps_milli, dt_ns);
    const uint64_t bytes = packets * f.size;
#pragma GCC unroll 3
    for (uint8_t s : f.bytes_slot) {
      step[s] += bytes;
      step[s + 1u] += packets;
    }
  }
  for (size_t n = 0; n < kSlots; ++n) c.total[n] += step[n];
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
  const double* weight = memo.weight;
  for (size_t a = 0; a < 4; ++a) {
    if (avg_slots[a] == 0xFF) continue;
    const double bytes_rate = static_cast<double>(step[avg_slots[a]]) * memo.per_s;
    const double pkts_rate = static_cast<double>(step[avg_slots[a] + 1u]) * memo.per_s;
    for (size_t k = 0; k < 3; ++k) {
      const double w = weight[k];
      c.avg[2 * a][k] += (bytes_rate - c.avg[2 * a][k]) * w;
      c.avg[2 * a + 1][k] += (pkts_rate - c.avg[2 * a + 1][k]) * w;
    }
  }
}

}  // namespace

Slots CounterSet::since_clear() const {
  Slots s;
  for (size_t i = 0; i < kSlots; ++i) s[i] = total[i] - base[i];
  return s;
}

std::array<uint32_t, 3> CounterSet::sample_rates() const { return {rate, 2 * rate, 10 * rate}; }

TrafficModel::TrafficModel(const Chassis& chassis, uint64_t seed) {
  intfs_.reserve(chassis.interfaces.size());
  for (const Interface& i : chassis.interfaces) {
    Rng rng{seed ^ (uint64_t{i.if_index} * 0x100000001B3ull)};
    CounterSet c;
    c.key_id = i.if_index;
    c.flows = interface_flows(i, rng);
    intfs_.push_back(c);
  }
  vlans_.reserve(chassis.vlans.size());
  for (uint32_t v : chassis.vlans) {
    Rng rng{seed ^ (uint64_t{v} * 0xC2B2AE3D27D4EB4Full)};
    CounterSet c;
    c.key_id = v;
    c.flows = vlan_flows(v, rng);
    vlans_.push_back(c);
  }
  for (const CounterSet& c : intfs_) intf_keys_.push_back(c.key_id);
  for (const CounterSet& c : vlans_) vlan_keys_.push_back(c.key_id);
}

void TrafficModel::advance(uint64_t dt_ns) { now_ns_ += dt_ns; }

void TrafficModel::catch_up(CounterSet& c, bool vlan) const {
  if (c.run_ns >= now_ns_) return;
  run(c, now_ns_ - c.run_ns, vlan ? kVlanAvgSlots : kIntfAvgSlots, weights_);
  c.run_ns = now_ns_;
}

void TrafficModel::catch_up_all() const {
  for (CounterSet& c : intfs_) catch_up(c, false);
  for (CounterSet& c : vlans_) catch_up(c, true);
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
  catch_up(c, false);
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
  catch_up(c, true);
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
  c->base = c->total;
  c->cleared_sec = sec;
  c->cleared_nsec = nsec;
}

size_t TrafficModel::memory_bytes() const {
  return (intfs_.capacity() + vlans_.capacity()) * sizeof(CounterSet);
}

}  // namespace tallix::sim
