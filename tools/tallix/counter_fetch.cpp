#include "counter_fetch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "tallix/client.h"
#include "tallix_frontend/vlan_fetch.h"
#include "wire/be.h"
#include "wire/messages.h"

namespace tallix::shell {

void Records::append_list(const void* counter_list) {
  const auto* p = static_cast<const uint8_t*>(counter_list);
  const uint32_t n = wire::load_u32(p);
  static_assert(kRecordLen == wire::rec::kLen);
  const size_t old = bytes_.size();
  bytes_.resize(old + size_t{n} * kRecordLen);
  std::memcpy(bytes_.data() + old, p + wire::list::record_off(0), size_t{n} * kRecordLen);
  count_ += n;
}

uint32_t fetch_intf_records(uint32_t handle, uint32_t first, uint32_t last, uint8_t flag, Records* out) {
  // IfIndexRangeList: a u16 count, ranges from byte 4.
  alignas(IfIndexRangeList) unsigned char storage[sizeof(IfIndexRangeList) + sizeof(IfIndexRange)] = {};
  auto* list = reinterpret_cast<IfIndexRangeList*>(storage);
  list->count = 1;
  list->range[0].first_if_index = first;
  list->range[0].last_if_index = last;
  CounterList* counters = nullptr;
  const uint32_t rc = tallix_get_intf_counters(handle, list, &counters, flag);
  if (rc != 0) {
    tallix_lib_free(counters);
    return rc;
  }
  if (counters == nullptr) return TALLIX_E_FAILED;
  out->append_list(counters);
  tallix_lib_free(counters);
  return 0;
}

uint32_t fetch_vlan_records(uint32_t handle, const std::vector<uint32_t>& ids, Records* out, bool (*stop)()) {
  std::function<bool()> stop_asked;
  if (stop != nullptr) stop_asked = stop;
  return frontend::fetch_vlan_batches(
      handle, ids, [out](frontend::CounterListPtr list) { out->append_list(list.get()); }, stop_asked);
}

}  // namespace tallix::shell
