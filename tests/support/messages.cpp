/*
 * Turns field values into message bytes and reads bytes back for checks. Record writes into a
 * zero-filled buffer of fixed size, so a field left unset is zero and a later setter in the chain
 * overwrites an earlier one. CounterReply keeps header words and copies of its records until
 * bytes() lays them out, header first, records in the order added.
 */
#include "messages.h"

#include <cstdio>

#include "wire/messages.h"

namespace tallix::test {

namespace w = tallix::wire;

Record::Record() : bytes_(w::rec::kLen, 0) {}

Record& Record::key(uint32_t key_type, uint32_t key_id) {
  w::store_u32(&bytes_[w::rec::kKeyTypeOff], key_type);
  w::store_u32(&bytes_[w::rec::kKeyIdOff], key_id);
  return *this;
}
Record& Record::result(uint32_t v) {
  w::store_u32(&bytes_[w::rec::kResultOff], v);
  return *this;
}
Record& Record::counter(size_t slot, uint64_t v) {
  w::store_u64(&bytes_[w::rec::counter_off(slot)], v);
  return *this;
}
Record& Record::counters_from(uint64_t base) {
  for (size_t n = 0; n < w::rec::kCounterSlots; ++n) counter(n, base + n);
  return *this;
}
Record& Record::last_cleared(int32_t sec, uint32_t nsec) {
  // The cast keeps the bit pattern, so a negative second count survives: -1 is stored as
  // 0xFFFFFFFF.
  w::store_u32(&bytes_[w::rec::kLastClearedSecOff], static_cast<uint32_t>(sec));
  w::store_u32(&bytes_[w::rec::kLastClearedNsecOff], nsec);
  return *this;
}
// The layout number goes at offset 0, the sample time at 8 and the run at 24; the bytes between
// them keep what they held.
Record& Record::service(uint64_t sample_ns, uint64_t run_ns) {
  uint8_t* own = &bytes_[w::rec::kOpaqueOff];
  w::store_u32(own, 1);
  w::store_u64(own + 8, sample_ns);
  w::store_u64(own + 24, run_ns);
  return *this;
}
Record& Record::valid_bits(uint64_t v) {
  w::store_u64(&bytes_[w::rec::kValidBitsOff], v);
  return *this;
}
Record& Record::average(size_t array_off, size_t k, uint64_t v) {
  w::store_u64(&bytes_[w::rec::avg_off(array_off, k)], v);
  return *this;
}
Record& Record::sample_rate(size_t k, uint32_t v) {
  w::store_u32(&bytes_[w::rec::sample_rate_off(k)], v);
  return *this;
}
// With seed 1 the counters start at 1001, the averages run from 1500 to 1572 and the sample rates
// from 170 to 172, so a value read from the wrong field shows. Key and result keep what the chain
// set; bytes written earlier by service() are overwritten.
Record& Record::distinct(uint64_t seed) {
  counters_from(seed * 1000 + 1);
  for (size_t i = 0; i < w::rec::kOpaqueLen; ++i)
    bytes_[w::rec::kOpaqueOff + i] = static_cast<uint8_t>(0xA0 + i);
  last_cleared(static_cast<int32_t>(3661 + seed), 5);
  valid_bits(0xF0F0 + seed);
  const size_t arrays[] = {w::rec::kAvgL3BytesInOff,    w::rec::kAvgL3PacketsInOff,
                           w::rec::kAvgL3BytesOutOff,   w::rec::kAvgL3PacketsOutOff,
                           w::rec::kAvgMplsBytesInOff,  w::rec::kAvgMplsPacketsInOff,
                           w::rec::kAvgMplsBytesOutOff, w::rec::kAvgMplsPacketsOutOff};
  for (size_t a = 0; a < 8; ++a)
    for (size_t k = 0; k < 3; ++k) average(arrays[a], k, seed * 1000 + 500 + a * 10 + k);
  for (size_t k = 0; k < 3; ++k) sample_rate(k, static_cast<uint32_t>(seed * 100 + 70 + k));
  return *this;
}

CounterReply& CounterReply::result(uint32_t v) {
  result_ = v;
  return *this;
}
CounterReply& CounterReply::walk_status(uint32_t v) {
  walk_status_ = v;
  return *this;
}
CounterReply& CounterReply::next_key_id(uint32_t v) {
  next_key_id_ = v;
  return *this;
}
CounterReply& CounterReply::count(uint32_t v) {
  // A flag marks the explicit count because 0 is a valid one: a test can claim 0 while records
  // follow.
  count_set_ = true;
  count_ = v;
  return *this;
}
CounterReply& CounterReply::add(const Record& r) {
  records_.push_back(r);
  return *this;
}
Bytes CounterReply::bytes() const {
  Bytes b(w::reply::kHeaderLen, 0);
  w::store_u32(&b[w::reply::kResultOff], result_);
  w::store_u32(&b[w::reply::kWalkStatusOff], walk_status_);
  w::store_u32(&b[w::reply::kNextKeyIdOff], next_key_id_);
  w::store_u32(&b[w::reply::kCountOff], count_set_ ? count_ : static_cast<uint32_t>(records_.size()));
  for (const auto& r : records_) b.insert(b.end(), r.bytes().begin(), r.bytes().end());
  return b;
}

Bytes clear_reply(uint32_t result) {
  Bytes b(w::kClearReplyLen, 0);
  w::store_u32(&b[w::reply::kResultOff], result);
  return b;
}

Bytes set_rate_reply(uint32_t result) {
  // The filler is nonzero, so a result read from the bytes before the real one does not pass for
  // success.
  Bytes b(w::kSetRateReplyLen, 0xEE);
  w::store_u32(&b[w::kSetRateResultOff], result);
  return b;
}

// at() checks the last byte of the word, so one that does not fit throws std::out_of_range: in 44
// bytes, offset 40 works and 41 throws.
uint32_t be32(const Bytes& b, size_t off) { return w::load_u32(&b.at(off + 3) - 3); }
uint64_t be64(const Bytes& b, size_t off) { return w::load_u64(&b.at(off + 7) - 7); }

std::string hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, "%02X", b[i]);
    if (i != 0) s += ' ';
    s += buf;
  }
  return s;
}

}  // namespace tallix::test
