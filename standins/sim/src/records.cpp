#include "records.h"

#include <cstring>

#include "flow_slots.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace r = wire::rec;

namespace {

// The record's fields follow one another without a gap to its end, so that
// writing each of them (and the zeros between) writes every byte.
static_assert(r::kCounterOff == r::kResultOff + 4 && r::counter_off(kSlots) == r::kOpaqueOff &&
              r::kOpaqueOff + r::kOpaqueLen == r::kLastClearedSecOff && r::kValidBitsOff == r::kLastClearedSecOff + 8 &&
              r::kAvgL3BytesInOff == r::kValidBitsOff + 8 && r::kSampleRateOff == r::kAvgMplsPacketsOutOff + 24 &&
              r::sample_rate_off(r::kSamplingSlots) == r::kLen);

// The averages rounded to the nearest whole number, halves away from zero
// (what llround gives). The traffic model keeps them within [0, 9.2e18]:
// there, adding the double just under one half and truncating rounds
// exactly so. A fraction below one half never carries into the next whole
// number (the sum is exact or rounds back below it), one of a half or more
// does, and above 2^52, where every double is whole, the addition rounds
// back to the value itself. One add and one conversion a value, no branch.
inline constexpr double kJustBelowHalf = 0.49999999999999994;  // 0.5 - 2^-54

void write_averages(uint8_t* out, const std::array<std::array<double, 3>, kAverages>& avg) {
  static_assert(r::kAvgL3PacketsInOff == r::kAvgL3BytesInOff + 24 && r::kAvgL3BytesOutOff == r::kAvgL3BytesInOff + 48 &&
                    r::kAvgL3PacketsOutOff == r::kAvgL3BytesInOff + 72 && r::kAvgMplsBytesInOff == r::kAvgL3BytesInOff + 96 &&
                    r::kAvgMplsPacketsInOff == r::kAvgL3BytesInOff + 120 &&
                    r::kAvgMplsBytesOutOff == r::kAvgL3BytesInOff + 144 &&
                    r::kAvgMplsPacketsOutOff == r::kAvgL3BytesInOff + 168 && r::kSamplingSlots == 3,
                "the record's averages follow one another in the order of the state's");
#pragma GCC unroll 8
  for (const auto& a : avg) {
    wire::store_u64(out + 0, static_cast<uint64_t>(static_cast<int64_t>(a[0] + kJustBelowHalf)));
    wire::store_u64(out + 8, static_cast<uint64_t>(static_cast<int64_t>(a[1] + kJustBelowHalf)));
    wire::store_u64(out + 16, static_cast<uint64_t>(static_cast<int64_t>(a[2] + kJustBelowHalf)));
    out += 24;
  }
}

template <Kind K>
void write_record(uint8_t* rec, uint32_t key_type, const CounterSet& c, View view, uint64_t sim_ns, uint32_t seq) {
  // Every byte of the record is written once: the fields, and zeros in
  // the rest of the key, the counters outside the view, the unused opaque
  // bytes and an unset clear time.
  wire::store_u32(rec + r::kKeyTypeOff, key_type);
  wire::store_u32(rec + r::kKeyIdOff, c.key_id);
  std::memset(rec + r::kKeyIdOff + 4, 0, r::kResultOff - (r::kKeyIdOff + 4));
  wire::store_u32(rec + r::kResultOff, 0);
  // The SNMP view subtracts no base.
  const uint64_t keep_base = view == View::kSnmp ? 0 : ~uint64_t{0};
  uint64_t pk[kMaxFlows];
  for (size_t f = 0; f < kMaxFlows; ++f) pk[f] = c.packets[f] - (c.base[f] & keep_base);
  uint8_t* counters = rec + r::counter_off(0);
  for_each_slot<K>(pk, c.size, [counters](size_t n, uint64_t v) { wire::store_u64(counters + 8 * n, v); });
  uint8_t* opaque = rec + r::kOpaqueOff;
  std::memset(opaque, 0, r::kOpaqueLen);
  std::memset(rec + r::kLastClearedSecOff, 0, r::kValidBitsOff - r::kLastClearedSecOff);
  wire::store_u32(opaque + 0, 1);
  opaque[4] = view == View::kSnmp ? 1 : 0;
  wire::store_u64(opaque + 8, sim_ns);
  wire::store_u32(opaque + 16, c.speed_mbps);
  wire::store_u32(opaque + 20, seq);
  uint64_t valid = (K == Kind::kIntf ? 0xFFFFFFFFull : 0x0FFFFF00ull) | (kValidSampling0 * 7);
  if (view == View::kSnmp) {
    valid |= kValidSnmp;
  } else if (c.cleared_sec != 0 || c.cleared_nsec != 0) {
    wire::store_u32(rec + r::kLastClearedSecOff, static_cast<uint32_t>(c.cleared_sec));
    wire::store_u32(rec + r::kLastClearedNsecOff, c.cleared_nsec);
    valid |= kValidClearedTime;
  }
  wire::store_u64(rec + r::kValidBitsOff, valid);
  const auto rates = c.sample_rates();
  write_averages(rec + r::kAvgL3BytesInOff, c.avg);
  for (size_t k = 0; k < r::kSamplingSlots; ++k) wire::store_u32(rec + r::sample_rate_off(k), rates[k]);
}

}  // namespace

void write_intf_record(uint8_t* rec, const CounterSet& c, View view, uint64_t sim_ns, uint32_t seq) {
  write_record<Kind::kIntf>(rec, TALLIX_KEY_INTF, c, view, sim_ns, seq);
}

void write_vlan_record(uint8_t* rec, const CounterSet& c, View view, uint64_t sim_ns, uint32_t seq) {
  write_record<Kind::kVlan>(rec, TALLIX_KEY_VLAN, c, view, sim_ns, seq);
}

void write_missing_record(uint8_t* rec, uint32_t key_type, uint32_t key_id, uint32_t result) {
  std::memset(rec, 0, r::kLen);
  wire::store_u32(rec + r::kKeyTypeOff, key_type);
  wire::store_u32(rec + r::kKeyIdOff, key_id);
  wire::store_u32(rec + r::kResultOff, result);
}

void write_reply_header(uint8_t* p, uint32_t result, uint32_t walk_status, uint32_t next_key_id, uint32_t count,
                        uint32_t req_type, uint32_t asked, uint64_t sim_ns) {
  std::memset(p, 0, wire::reply::kHeaderLen);
  wire::store_u32(p + 0, wire::req::kMark);
  wire::store_u32(p + wire::reply::kResultOff, result);
  wire::store_u32(p + 8, req_type);
  wire::store_u32(p + wire::reply::kWalkStatusOff, walk_status);
  wire::store_u32(p + 16, asked);
  wire::store_u32(p + wire::reply::kNextKeyIdOff, next_key_id);
  wire::store_u64(p + 24, sim_ns);
  wire::store_u32(p + wire::reply::kCountOff, count);
}

}  // namespace tallix::sim
