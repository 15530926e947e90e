// Byte layouts of the statistics service's requests and replies.
//
// The one description of every message, shared by the library (which builds
// requests and reads replies) and by the simulated service (which does the
// reverse). All multi-byte fields are big-endian; the counter request header
// is packed, 13 bytes, so its count and every entry after it are unaligned.
//
// The record, list and reply-header layout callers read is the public record
// view's (tallix/records.h); the names here are taken from it.
#ifndef TALLIX_WIRE_MESSAGES_H
#define TALLIX_WIRE_MESSAGES_H

#include <cstddef>
#include <cstdint>

#include "tallix/constants.h"
#include "tallix/records.h"
#include "wire/be.h"

namespace tallix::wire {

// The statistics service's address: bytes FE 00 00 00 00 00 01 8F.
inline constexpr uint32_t kServiceNode = TALLIX_SERVICE_NODE;
inline constexpr uint32_t kServiceId = TALLIX_SERVICE_ID;

// Wait values handed to the transport's receive (option word 2).
inline constexpr uint32_t kWaitDefault = 50;
inline constexpr uint32_t kWaitSmall = 10;
inline constexpr uint32_t kSmallQueryMaxEntries = 10;  // 1 to 10 entries wait with 10

// ---- CounterKey, 32 bytes: opens every request entry and every record ----
namespace key {
inline constexpr size_t kLen = 32;
inline constexpr size_t kTypeOff = 0;  // u32
inline constexpr size_t kIdOff = 4;  // u32
}  // namespace key

// The request mark: the first word of every counter, set-rate and VLAN-clear
// request (twice in a set-rate request), and of a counter reply.
inline constexpr uint32_t kMark = 3;

// ---- counter request: StatsRequestHeader + count * CounterKey -------------
namespace req {
inline constexpr size_t kHeaderLen = 13;
inline constexpr size_t kMarkOff = 0;  // u32, kMark
inline constexpr size_t kReqTypeOff = 4;  // u32
inline constexpr size_t kFlagOff = 8;  // u8
inline constexpr size_t kCountOff = 9;  // u32, unaligned
inline constexpr size_t entry_off(size_t k) { return kHeaderLen + key::kLen * k; }
}  // namespace req

inline void put_stats_request_header(uint8_t* p, uint32_t req_type, uint8_t flag, uint32_t count) {
  store_u32(p + req::kMarkOff, kMark);
  store_u32(p + req::kReqTypeOff, req_type);
  p[req::kFlagOff] = flag;
  store_u32(p + req::kCountOff, count);
}

// Writes key_type and key_id; the 24 reserved bytes are left as they are
// (request buffers are zero-filled when allocated).
inline void put_key(uint8_t* p, uint32_t key_type, uint32_t key_id) {
  store_u32(p + key::kTypeOff, key_type);
  store_u32(p + key::kIdOff, key_id);
}

// ---- set-rate request: SetRateRequestHeader (five aligned words) + keys --
namespace rate_req {
inline constexpr size_t kHeaderLen = 20;
inline constexpr size_t kMarkOff = 0;  // kMark
inline constexpr size_t kSpareOff = 4;  // 0
inline constexpr size_t kMark2Off = 8;  // kMark
inline constexpr size_t kRateOff = 12;
inline constexpr size_t kCountOff = 16;
inline constexpr size_t entry_off(size_t k) { return kHeaderLen + key::kLen * k; }
}  // namespace rate_req

inline void put_set_rate_header(uint8_t* p, uint32_t rate, uint32_t count) {
  store_u32(p + rate_req::kMarkOff, kMark);
  store_u32(p + rate_req::kSpareOff, 0);
  store_u32(p + rate_req::kMark2Off, kMark);
  store_u32(p + rate_req::kRateOff, rate);
  store_u32(p + rate_req::kCountOff, count);
}

// ---- StatsReplyHeader, 53 bytes, then count * CounterRecord -------------
namespace reply {
inline constexpr size_t kHeaderLen = TALLIX_REPLY_HEADER_LEN;
inline constexpr size_t kMarkOff = 0;  // u32, kMark
inline constexpr size_t kResultOff = TALLIX_REPLY_RESULT_OFF;
inline constexpr size_t kReqTypeOff = 8;  // u32, the request's type
inline constexpr size_t kAskedOff = 16;  // u32, the entries asked for
inline constexpr size_t kServiceNsOff = 24;  // u64, the service's time in ns
inline constexpr size_t kWalkStatusOff = TALLIX_REPLY_WALK_STATUS_OFF;
inline constexpr size_t kNextKeyIdOff = TALLIX_REPLY_NEXT_KEY_ID_OFF;
inline constexpr size_t kCountOff = TALLIX_REPLY_COUNT_OFF;
inline constexpr size_t record_off(size_t i) { return kHeaderLen + TALLIX_RECORD_LEN * i; }
}  // namespace reply

// ---- CounterRecord, 548 bytes --------------------------------------------
namespace rec {
inline constexpr size_t kLen = TALLIX_RECORD_LEN;
inline constexpr size_t kKeyOff = 0;
inline constexpr size_t kKeyTypeOff = TALLIX_REC_KEY_TYPE_OFF;
inline constexpr size_t kKeyIdOff = TALLIX_REC_KEY_ID_OFF;
inline constexpr size_t kResultOff = TALLIX_REC_RESULT_OFF;
inline constexpr size_t kCounterOff = TALLIX_REC_COUNTER_OFF;  // u64[32]
inline constexpr size_t kCounterSlots = TALLIX_COUNTER_SLOTS;
inline constexpr size_t counter_off(size_t slot) { return kCounterOff + 8 * slot; }
inline constexpr size_t kOpaqueOff = TALLIX_REC_OPAQUE_OFF;
inline constexpr size_t kOpaqueLen = TALLIX_REC_OPAQUE_LEN;
inline constexpr size_t kLastClearedSecOff = TALLIX_REC_LAST_CLEARED_SEC_OFF;  // i32
inline constexpr size_t kLastClearedNsecOff = TALLIX_REC_LAST_CLEARED_NSEC_OFF;  // u32
inline constexpr uint32_t kMaxNsec = TALLIX_MAX_NSEC;
inline constexpr size_t kValidBitsOff = TALLIX_REC_VALID_BITS_OFF;  // u64
// Eight averages arrays of u64[3], one element per sampling slot k.
inline constexpr size_t kAvgL3BytesInOff = TALLIX_REC_AVG_L3_BYTES_IN_OFF;
inline constexpr size_t kAvgL3PacketsInOff = TALLIX_REC_AVG_L3_PACKETS_IN_OFF;
inline constexpr size_t kAvgL3BytesOutOff = TALLIX_REC_AVG_L3_BYTES_OUT_OFF;
inline constexpr size_t kAvgL3PacketsOutOff = TALLIX_REC_AVG_L3_PACKETS_OUT_OFF;
inline constexpr size_t kAvgMplsBytesInOff = TALLIX_REC_AVG_MPLS_BYTES_IN_OFF;
inline constexpr size_t kAvgMplsPacketsInOff = TALLIX_REC_AVG_MPLS_PACKETS_IN_OFF;
inline constexpr size_t kAvgMplsBytesOutOff = TALLIX_REC_AVG_MPLS_BYTES_OUT_OFF;
inline constexpr size_t kAvgMplsPacketsOutOff = TALLIX_REC_AVG_MPLS_PACKETS_OUT_OFF;
inline constexpr size_t avg_off(size_t array_off, size_t k) { return array_off + 8 * k; }
inline constexpr size_t kSampleRateOff = TALLIX_REC_SAMPLE_RATE_OFF;  // u32[3]
inline constexpr size_t sample_rate_off(size_t k) { return kSampleRateOff + 4 * k; }
inline constexpr size_t kSamplingSlots = TALLIX_SAMPLING_SLOTS;

// A record opens with its key.
static_assert(kKeyTypeOff == kKeyOff + key::kTypeOff && kKeyIdOff == kKeyOff + key::kIdOff);
static_assert(kResultOff == kKeyOff + key::kLen);
// The fields lie back to back: the record is packed.
static_assert(kCounterOff + 8 * kCounterSlots == kOpaqueOff);
static_assert(kOpaqueOff + kOpaqueLen == kLastClearedSecOff);
static_assert(kValidBitsOff + 8 == kAvgL3BytesInOff);
static_assert(kAvgMplsPacketsOutOff + 8 * kSamplingSlots == kSampleRateOff);
static_assert(sample_rate_off(kSamplingSlots) == kLen);

// Interface view of the counter slots.
enum IntfSlot : size_t {
  kL3RoutedBytesIn = 0,
  kL3RoutedPacketsIn,
  kL3Ipv4UcastBytesIn,
  kL3Ipv4UcastPacketsIn,
  kL3Ipv4McastBytesIn,
  kL3Ipv4McastPacketsIn,
  kL3Ipv6UcastBytesIn,
  kL3Ipv6UcastPacketsIn,
  kL3Ipv6McastBytesIn,
  kL3Ipv6McastPacketsIn,
  kL3UcastBytesIn,
  kL3UcastPacketsIn,
  kL3McastBytesIn,
  kL3McastPacketsIn,
  kL3RoutedBytesOut = 14,
  kL3RoutedPacketsOut,
  kL3Ipv4UcastBytesOut,
  kL3Ipv4UcastPacketsOut,
  kL3Ipv4McastBytesOut,
  kL3Ipv4McastPacketsOut,
  kL3Ipv6UcastBytesOut,
  kL3Ipv6UcastPacketsOut,
  kL3Ipv6McastBytesOut,
  kL3Ipv6McastPacketsOut,
  kL3UcastBytesOut,
  kL3UcastPacketsOut,
  kL3McastBytesOut,
  kL3McastPacketsOut,
  kMplsUcastBytesIn = 28,
  kMplsUcastPacketsIn,
  kMplsUcastBytesOut,
  kMplsUcastPacketsOut,
  kIntfSlotCount
};
static_assert(kIntfSlotCount == kCounterSlots, "the interface view names every slot");

// VLAN view of the counter slots (8 to 27).
enum VlanSlot : size_t {
  kL2UcastOctets = 8,
  kL2UcastPackets,
  kL2McastOctets,
  kL2McastPackets,
  kL2BcastOctets,
  kL2BcastPackets,
  kL2UnknownOctets,
  kL2UnknownPackets,
  kVlanL3RoutedOctetsIn,
  kVlanL3RoutedPacketsIn,
  kVlanL3RoutedOctetsOut,
  kVlanL3RoutedPacketsOut,
  kVlanL3McastOctetsIn,
  kVlanL3McastPacketsIn,
  kVlanL3McastOctetsOut,
  kVlanL3McastPacketsOut,
  kVlanL3UcastOctetsIn,
  kVlanL3UcastPacketsIn,
  kVlanL3UcastOctetsOut,
  kVlanL3UcastPacketsOut,
  kVlanSlotEnd
};
// The VLAN view's slots: 20, from kL2UcastOctets on.
inline constexpr size_t kVlanSlotCount = kVlanSlotEnd - kL2UcastOctets;
static_assert(kVlanSlotEnd <= kCounterSlots);
}  // namespace rec

// ---- CounterList: u32 count, then count records ---------------------------
namespace list {
inline constexpr size_t kHeaderLen = TALLIX_LIST_HEADER_LEN;
inline constexpr size_t record_off(size_t i) { return kHeaderLen + rec::kLen * i; }
}  // namespace list

// ---- fixed-size replies ---------------------------------------------------
inline constexpr size_t kClearReplyLen = reply::kHeaderLen + rec::kLen;  // 601

// ---- set-rate reply: four words -------------------------------------------
namespace rate_reply {
inline constexpr size_t kLen = 16;
inline constexpr size_t kMarkOff = 0;  // kMark
inline constexpr size_t kPortsOff = 4;  // ports whose rate was set
inline constexpr size_t kRateOff = 8;  // the rate applied
inline constexpr size_t kResultOff = 12;
}  // namespace rate_reply
inline constexpr size_t kSetRateReplyLen = rate_reply::kLen;
inline constexpr size_t kSetRateResultOff = rate_reply::kResultOff;

// ---- VLAN clear request: three header words, count entries, one trailing
// zero entry: 44 + 32 * count bytes. The reply: four words, its result at
// bytes 8-11; a reply that holds the result is read. ------------------------
namespace vlan_clear {
inline constexpr size_t kHeaderLen = 12;
inline constexpr size_t kScopeOff = 0;
inline constexpr size_t kMarkOff = 4;
inline constexpr size_t kCountOff = 8;
inline constexpr size_t kMaxEntries = TALLIX_VLAN_BATCH;
inline constexpr size_t kBufferLen = kHeaderLen + key::kLen * (kMaxEntries + 1);  // 6444
inline constexpr size_t entry_off(size_t k) { return kHeaderLen + key::kLen * k; }
inline constexpr size_t kEntryVlanOff = key::kIdOff;
inline constexpr size_t message_len(size_t count) { return kHeaderLen + key::kLen * (count + 1); }
inline constexpr size_t kReplyScopeOff = 0;  // the request's scope
inline constexpr size_t kReplyClearedOff = 4;  // VLANs cleared
inline constexpr size_t kReplyResultOff = 8;
inline constexpr size_t kReplyLen = 16;  // the last word 0
}  // namespace vlan_clear

inline void put_vlan_clear_header(uint8_t* p, uint32_t scope, uint32_t count) {
  store_u32(p + vlan_clear::kScopeOff, scope);
  store_u32(p + vlan_clear::kMarkOff, kMark);
  store_u32(p + vlan_clear::kCountOff, count);
}

// Largest entry count of a counter request whose length still fits a u32
// message length: (2^32 - 1 - 20) / 32. Larger counts are refused before any
// size is computed.
inline constexpr uint64_t kMaxRequestEntries = (0xFFFFFFFFull - rate_req::kHeaderLen) / key::kLen;

}  // namespace tallix::wire

#endif
