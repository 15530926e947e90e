#include "records.h"

#include <cstring>

#include "flow_packets.h"
#include "flow_slots.h"
#include "whole_average.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace r = wire::rec;

namespace {

// The record's fields follow one another without a gap to its end, so that
// writing each of them (and the zeros between) writes every byte.
static_assert(r::kCounterOff == r::kResultOff + 4 && r::counter_off(kSlots) == r::kOpaqueOff &&
              r::kOpaqueOff + r::kOpaqueLen == r::kLastClearedSecOff &&
              r::kValidBitsOff == r::kLastClearedSecOff + 8 && r::kAvgL3BytesInOff == r::kValidBitsOff + 8 &&
              r::kSampleRateOff == r::kAvgMplsPacketsOutOff + 24 &&
              r::sample_rate_off(r::kSamplingSlots) == r::kLen);

// The averages now, rounded to whole numbers (whole_average.h). Each lies
// between its value at the anchor and the rate it follows, both within
// [0, 9.2e18].
template <bool Anchored>
void write_averages(uint8_t* out, const TrafficModel& m, const CounterSet& c) {
  static_assert(r::kAvgL3PacketsInOff == r::kAvgL3BytesInOff + 24 &&
                    r::kAvgL3BytesOutOff == r::kAvgL3BytesInOff + 48 &&
                    r::kAvgL3PacketsOutOff == r::kAvgL3BytesInOff + 72 &&
                    r::kAvgMplsBytesInOff == r::kAvgL3BytesInOff + 96 &&
                    r::kAvgMplsPacketsInOff == r::kAvgL3BytesInOff + 120 &&
                    r::kAvgMplsBytesOutOff == r::kAvgL3BytesInOff + 144 &&
                    r::kAvgMplsPacketsOutOff == r::kAvgL3BytesInOff + 168 && r::kSamplingSlots == 3,
                "the record's averages follow one another in the order of the state's");
  // Two quantities' averages at a time: six values, three 16-byte stores.
  // Before any rate change an average is its rate times how far it has
  // come (no need to read the marks); after one, it closes its lead.
  static_assert(kAverages % 2 == 0);
  const TrafficModel::Decay& d = m.decay(c);
  const double* f = Anchored ? d.left : d.reached;
  const double f0 = f[0], f1 = f[1], f2 = f[2];
  const Averages* lead = nullptr;
  if constexpr (Anchored) lead = &m.marks(c).lead;
#pragma GCC unroll 4
  for (size_t a = 0; a < kAverages; a += 2) {
    const double n = c.nominal[a], o = c.nominal[a + 1];
    double v[6];
    if constexpr (Anchored) {
      const auto &p = (*lead)[a], &q = (*lead)[a + 1];
      v[0] = n + p[0] * f0, v[1] = n + p[1] * f1, v[2] = n + p[2] * f2;
      v[3] = o + q[0] * f0, v[4] = o + q[1] * f1, v[5] = o + q[2] * f2;
    } else {
      v[0] = n * f0, v[1] = n * f1, v[2] = n * f2;
      v[3] = o * f0, v[4] = o * f1, v[5] = o * f2;
    }
    wire::store_u64_pair(out + 0, whole_average(v[0]), whole_average(v[1]));
    wire::store_u64_pair(out + 16, whole_average(v[2]), whole_average(v[3]));
    wire::store_u64_pair(out + 32, whole_average(v[4]), whole_average(v[5]));
    out += 48;
  }
}

// A port-channel's slots are its members' sums: apart from the record's
// own path, which every other record takes.
__attribute__((noinline)) void write_aggregate_counters(uint8_t* counters, const TrafficModel& m,
                                                        const CounterSet& c, bool cut) {
  const uint64_t* base = m.base(c);
  const uint64_t* base_bytes = m.marks(c).base_bytes;
  for_each_slot_pair<Kind::kIntf>(
      [&](size_t f) {
        const FlowCount n = m.member_sum(c, f);
        return cut ? FlowCount{n.bytes - base_bytes[f], n.packets - base[f]} : n;
      },
      [counters](size_t n, uint64_t bytes, uint64_t packets) {
        wire::store_u64_pair(counters + 8 * n, bytes, packets);
      });
}

template <Kind K>
void write_record(uint8_t* rec, uint32_t key_type, const TrafficModel& m, const CounterSet& c, View view,
                  RecordStamp stamp, uint32_t seq) {
  // Every byte of the record is written once: the fields, and zeros in
  // the rest of the key, the counters outside the view, the unused opaque
  // bytes and an unset clear time.
  wire::store_u32(rec + r::kKeyTypeOff, key_type);
  wire::store_u32(rec + r::kKeyIdOff, c.key_id);
  std::memset(rec + r::kKeyIdOff + 4, 0, r::kResultOff - (r::kKeyIdOff + 4));
  wire::store_u32(rec + r::kResultOff, 0);
  // Each flow's packets over its flow time, less its base where the view
  // has one (the operator's, after a clear); a record that subtracts none
  // reads no base.
  const bool cut = c.cleared && view != View::kSnmp;
  uint8_t* counters = rec + r::counter_off(0);
  auto put = [counters](size_t n, uint64_t bytes, uint64_t packets) {
    wire::store_u64_pair(counters + 8 * n, bytes, packets);
  };
  if (K == Kind::kIntf && c.aggregate) {
    write_aggregate_counters(counters, m, c, cut);
  } else if (cut) {
    const uint64_t t = m.flow_ns(c);
    const uint64_t* base = m.marks(c).base;
    for_each_slot_pair<K>(
        [&](size_t f) {
          const uint64_t pk = packets_in(c.per_ns[f], t) - base[f];
          return FlowCount{pk * c.size[f], pk};
        },
        put);
  } else {
    const uint64_t t = m.flow_ns(c);
    for_each_slot_pair<K>(
        [&](size_t f) {
          const uint64_t pk = packets_in(c.per_ns[f], t);
          return FlowCount{pk * c.size[f], pk};
        },
        put);
  }
  uint8_t* opaque = rec + r::kOpaqueOff;
  std::memset(opaque, 0, r::kOpaqueLen);
  std::memset(rec + r::kLastClearedSecOff, 0, r::kValidBitsOff - r::kLastClearedSecOff);
  wire::store_u32(opaque + TALLIX_OPAQUE_LAYOUT_OFF, TALLIX_OPAQUE_LAYOUT_V1);
  opaque[TALLIX_OPAQUE_VIEW_OFF] = view == View::kSnmp ? 1 : 0;
  wire::store_u64(opaque + TALLIX_OPAQUE_SAMPLE_NS_OFF, stamp.sim_ns);
  wire::store_u32(opaque + TALLIX_OPAQUE_SPEED_MBPS_OFF, c.speed_mbps);
  wire::store_u32(opaque + TALLIX_OPAQUE_SEQ_OFF, seq);
  wire::store_u64(opaque + TALLIX_OPAQUE_RUN_NS_OFF, stamp.run_ns);
  uint64_t valid = (K == Kind::kIntf ? 0xFFFFFFFFull : 0x0FFFFF00ull) | (kValidSampling0 * 7);
  if (view == View::kSnmp) {
    valid |= kValidSnmp;
  } else if (c.cleared_sec != 0 || c.cleared_nsec != 0) {
    wire::store_u32(rec + r::kLastClearedSecOff, static_cast<uint32_t>(c.cleared_sec));
    wire::store_u32(rec + r::kLastClearedNsecOff, c.cleared_nsec);
    valid |= kValidClearedTime;
  }
  wire::store_u64(rec + r::kValidBitsOff, valid);
  if (c.anchored)
    write_averages<true>(rec + r::kAvgL3BytesInOff, m, c);
  else
    write_averages<false>(rec + r::kAvgL3BytesInOff, m, c);
  const auto rates = c.sample_rates();
  for (size_t k = 0; k < r::kSamplingSlots; ++k) wire::store_u32(rec + r::sample_rate_off(k), rates[k]);
}

}  // namespace

void write_intf_record(uint8_t* rec, const TrafficModel& m, const CounterSet& c, View view, RecordStamp stamp,
                       uint32_t seq) {
  write_record<Kind::kIntf>(rec, TALLIX_KEY_INTF, m, c, view, stamp, seq);
}

void write_vlan_record(uint8_t* rec, const TrafficModel& m, const CounterSet& c, View view, RecordStamp stamp,
                       uint32_t seq) {
  write_record<Kind::kVlan>(rec, TALLIX_KEY_VLAN, m, c, view, stamp, seq);
}

void write_missing_record(uint8_t* rec, uint32_t key_type, uint32_t key_id, uint32_t result) {
  std::memset(rec, 0, r::kLen);
  wire::store_u32(rec + r::kKeyTypeOff, key_type);
  wire::store_u32(rec + r::kKeyIdOff, key_id);
  wire::store_u32(rec + r::kResultOff, result);
}

void write_reply_header(uint8_t* p, uint32_t result, uint32_t walk_status, uint32_t next_key_id,
                        uint32_t count, uint32_t req_type, uint32_t asked, uint64_t sim_ns) {
  std::memset(p, 0, wire::reply::kHeaderLen);
  wire::store_u32(p + wire::reply::kMarkOff, wire::kMark);
  wire::store_u32(p + wire::reply::kResultOff, result);
  wire::store_u32(p + wire::reply::kReqTypeOff, req_type);
  wire::store_u32(p + wire::reply::kWalkStatusOff, walk_status);
  wire::store_u32(p + wire::reply::kAskedOff, asked);
  wire::store_u32(p + wire::reply::kNextKeyIdOff, next_key_id);
  wire::store_u64(p + wire::reply::kServiceNsOff, sim_ns);
  wire::store_u32(p + wire::reply::kCountOff, count);
}

}  // namespace tallix::sim
