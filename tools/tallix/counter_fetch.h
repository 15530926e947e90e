// Counters through the library's client API: interface records for a range
// of ports in one request, VLAN records in batches of TALLIX_VLAN_BATCH.
#ifndef TALLIX_SHELL_COUNTER_FETCH_H
#define TALLIX_SHELL_COUNTER_FETCH_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "tallix/client.h"
#include "tallix/records.h"

namespace tallix::shell {

// Copies of the records of one or more CounterLists, in order.
class Records {
 public:
  Records() = default;
  Records(const Records&) = default;
  Records& operator=(const Records&) = default;
  // What is moved from holds no records (the count goes with the bytes).
  Records(Records&& o) noexcept : bytes_(std::move(o.bytes_)), count_(o.count_) { o.count_ = 0; }
  Records& operator=(Records&& o) noexcept {
    bytes_ = std::move(o.bytes_);
    count_ = o.count_;
    o.bytes_.clear();
    o.count_ = 0;
    return *this;
  }
  size_t count() const { return count_; }
  const uint8_t* at(size_t i) const { return bytes_.data() + i * kRecordLen; }
  uint8_t* mutable_at(size_t i) { return bytes_.data() + i * kRecordLen; }
  void append_list(const void* counter_list);  // a CounterList as the client API hands it out
  void append(const uint8_t* record);  // one record's kRecordLen bytes
  static constexpr size_t kRecordLen = TALLIX_RECORD_LEN;

 private:
  std::vector<uint8_t> bytes_;
  size_t count_ = 0;
};

// An IfIndexRangeList of `ranges` (first and last if_index of each), in
// storage of its own.
class IfIndexRanges {
 public:
  explicit IfIndexRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges);
  const IfIndexRangeList* get() const { return reinterpret_cast<const IfIndexRangeList*>(storage_.data()); }

 private:
  std::vector<uint64_t> storage_;  // 8-byte units keep the list's alignment
};

// One request for the ports of every range.
uint32_t fetch_intf_ranges(uint32_t handle, const IfIndexRanges& ranges, uint8_t flag, Records* out);

// One request for every port whose if_index lies in [first, last]. 0 or the
// client API's error code.
uint32_t fetch_intf_records(uint32_t handle, uint32_t first_if_index, uint32_t last_if_index, uint8_t flag,
                            Records* out);

// The records of `ids`, 200 a request, in order. Stops with EINTR when
// `stop` says so between requests.
uint32_t fetch_vlan_records(uint32_t handle, const std::vector<uint32_t>& ids, Records* out, bool (*stop)());

}  // namespace tallix::shell

#endif
