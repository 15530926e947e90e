/*
 * Fetches counter records through the client library and copies them into the caller's Records.
 * The interface path makes one request and frees the library's list after copying; the VLAN path
 * leaves batching to the frontend and appends each list it is handed. Both add to what the Records
 * already holds.
 */
#include "counter_fetch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tallix/client.h"
#include "tallix/records.h"
#include "tallix_frontend/vlan_fetch.h"

namespace tallix::shell {

void Records::append_list(const void* counter_list) {
  const auto* p = static_cast<const uint8_t*>(counter_list);
  // Lists come from the library, which makes them exactly as long as their count says.
  const uint32_t n = tallix_be_u32(p);
  const size_t old = bytes_.size();
  bytes_.resize(old + size_t{n} * kRecordLen);
  std::memcpy(bytes_.data() + old, p + TALLIX_LIST_HEADER_LEN, size_t{n} * kRecordLen);
  count_ += n;
}

// `record` must not point into this object's own bytes, since the insert may move them.
void Records::append(const uint8_t* record) {
  bytes_.insert(bytes_.end(), record, record + kRecordLen);
  ++count_;
}

IfIndexRanges::IfIndexRanges(const std::vector<std::pair<uint32_t, uint32_t>>& ranges)
    : storage_((sizeof(IfIndexRangeList) + ranges.size() * sizeof(IfIndexRange) + 7) / 8 + 1, 0) {
  auto* list = reinterpret_cast<IfIndexRangeList*>(storage_.data());
  // The count field is 16 bits wide, so it is clamped: 65536 ranges would otherwise wrap to 0.
  // Ranges past the first 65535 are left out.
  list->count = static_cast<uint16_t>(ranges.size() > UINT16_MAX ? UINT16_MAX : ranges.size());
  for (size_t i = 0; i < list->count; ++i) {
    list->range[i].first_if_index = ranges[i].first;
    list->range[i].last_if_index = ranges[i].second;
  }
}

uint32_t fetch_intf_ranges(uint32_t handle, const IfIndexRanges& ranges, uint8_t flag, Records* out) {
  CounterList* counters = nullptr;
  const uint32_t rc = tallix_get_intf_counters(handle, ranges.get(), &counters, flag);
  if (rc != 0) {
    tallix_lib_free(counters);
    return rc;
  }
  // Success without a list becomes an error here, because append_list() reads the count through
  // the pointer at once.
  if (counters == nullptr) return TALLIX_E_FAILED;
  out->append_list(counters);
  tallix_lib_free(counters);
  return 0;
}

uint32_t fetch_intf_records(uint32_t handle, uint32_t first, uint32_t last, uint8_t flag, Records* out) {
  return fetch_intf_ranges(handle, IfIndexRanges({{first, last}}), flag, out);
}

uint32_t fetch_vlan_records(uint32_t handle, const std::vector<uint32_t>& ids, Records* out, bool (*stop)()) {
  std::function<bool()> stop_asked;
  if (stop != nullptr) stop_asked = stop;
  return frontend::fetch_vlan_batches(
      handle, ids, [out](frontend::CounterListPtr list) { out->append_list(list.get()); }, stop_asked);
}

}  // namespace tallix::shell
