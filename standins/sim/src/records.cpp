#include "records.h"

#include <cmath>
#include <cstring>

#include "wire/messages.h"

namespace tallix::sim {

namespace r = wire::rec;

namespace {

constexpr size_t kAvgArrays[kAverages] = {r::kAvgL3BytesInOff,   r::kAvgL3PacketsInOff,  r::kAvgL3BytesOutOff,
                                          r::kAvgL3PacketsOutOff, r::kAvgMplsBytesInOff, r::kAvgMplsPacketsInOff,
                                          r::kAvgMplsBytesOutOff, r::kAvgMplsPacketsOutOff};

// The record's fields follow one another without a gap to its end, so that
// writing each of them (and the zeros between) writes every byte.
static_assert(r::kCounterOff == r::kResultOff + 4 && r::counter_off(kSlots) == r::kOpaqueOff &&
              r::kOpaqueOff + r::kOpaqueLen == r::kLastClearedSecOff && r::kValidBitsOff == r::kLastClearedSecOff + 8 &&
              r::kAvgL3BytesInOff == r::kValidBitsOff + 8 && r::kSampleRateOff == r::kAvgMplsPacketsOutOff + 24 &&
              r::sample_rate_off(r::kSamplingSlots) == r::kLen);

// The average rounded to the nearest whole number, halves away from zero
// (what llround gives), without a library call or a branch per value: below
// 2^63 the truncation is the floor and the fraction left is exact; nothing
// below zero (nor NaN) counts.
inline uint64_t rounded(double v) {
  if (__builtin_expect(!(v < 9.2e18), 0)) return v >= 9.2e18 ? static_cast<uint64_t>(std::llround(v)) : 0;
  const double p = v > 0 ? v : 0;
  const uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(p));
  return whole + (p - static_cast<double>(whole) >= 0.5 ? 1 : 0);
}

void write_common(uint8_t* rec, uint32_t key_type, const CounterSet& c, View view, uint64_t slot_mask,
                  uint64_t sim_ns, uint32_t speed_mbps, uint32_t seq) {
  // Every byte of the record is written once: the fields, and zeros in
  // the rest of the key, the counters outside the mask, the unused opaque
  // bytes and an unset clear time.
  wire::store_u32(rec + r::kKeyTypeOff, key_type);
  wire::store_u32(rec + r::kKeyIdOff, c.key_id);
  std::memset(rec + r::kKeyIdOff + 4, 0, r::kResultOff - (r::kKeyIdOff + 4));
  wire::store_u32(rec + r::kResultOff, 0);
  // The view and the mask as masks, so that the slots go out in one
  // straight loop: the SNMP view subtracts no base; a slot outside the
  // mask is 0.
  const uint64_t keep_base = view == View::kSnmp ? 0 : ~uint64_t{0};
  uint64_t kept[kSlots];
  for (size_t n = 0; n < kSlots; ++n) kept[n] = uint64_t{0} - ((slot_mask >> n) & 1u);
  uint8_t* counters = rec + r::counter_off(0);
  for (size_t n = 0; n < kSlots; ++n)
    wire::store_u64(counters + 8 * n, (c.total[n] - (c.base[n] & keep_base)) & kept[n]);
  uint8_t* opaque = rec + r::kOpaqueOff;
  std::memset(opaque, 0, r::kOpaqueLen);
  std::memset(rec + r::kLastClearedSecOff, 0, r::kValidBitsOff - r::kLastClearedSecOff);
  wire::store_u32(opaque + 0, 1);
  opaque[4] = view == View::kSnmp ? 1 : 0;
  wire::store_u64(opaque + 8, sim_ns);
  wire::store_u32(opaque + 16, speed_mbps);
  wire::store_u32(opaque + 20, seq);
  uint64_t valid = slot_mask | (kValidSampling0 * 7);
  if (view == View::kSnmp) {
    valid |= kValidSnmp;
  } else if (c.cleared_sec != 0 || c.cleared_nsec != 0) {
    wire::store_u32(rec + r::kLastClearedSecOff, static_cast<uint32_t>(c.cleared_sec));
    wire::store_u32(rec + r::kLastClearedNsecOff, c.cleared_nsec);
    valid |= kValidClearedTime;
  }
  wire::store_u64(rec + r::kValidBitsOff, valid);
  const auto rates = c.sample_rates();
  for (size_t a = 0; a < kAverages; ++a)
    for (size_t k = 0; k < r::kSamplingSlots; ++k) wire::store_u64(rec + r::avg_off(kAvgArrays[a], k), rounded(c.avg[a][k]));
  for (size_t k = 0; k < r::kSamplingSlots; ++k) wire::store_u32(rec + r::sample_rate_off(k), rates[k]);
}

}  // namespace

void write_intf_record(uint8_t* rec, const CounterSet& c, const Interface& intf, View view, uint64_t sim_ns,
                       uint32_t seq) {
  write_common(rec, TALLIX_KEY_INTF, c, view, 0xFFFFFFFFull, sim_ns,
               static_cast<uint32_t>(intf.speed_bps / 1'000'000ull), seq);
}

void write_vlan_record(uint8_t* rec, const CounterSet& c, View view, uint64_t sim_ns, uint32_t seq) {
  write_common(rec, TALLIX_KEY_VLAN, c, view, 0x0FFFFF00ull, sim_ns, 0, seq);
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
