/*
 * Fetches VLAN counters in calls of at most TALLIX_VLAN_BATCH ids and hands each list to `take` in
 * order, asking `stop` before each call. The first error ends it, with the index of that batch's
 * first id in *failure; lists already taken stay taken.
 */
#include "tallix_frontend/vlan_fetch.h"

#include <algorithm>
#include <cerrno>

namespace tallix::frontend {

uint32_t fetch_vlan_batches(uint32_t handle, const std::vector<uint32_t>& ids,
                            const std::function<void(CounterListPtr)>& take,
                            const std::function<bool()>& stop, VlanFetchFailure* failure, uint8_t flag) {
  auto fail = [&](uint32_t code, size_t at) {
    if (failure != nullptr) *failure = VlanFetchFailure{code, at};
    return code;
  };
  for (size_t at = 0; at < ids.size(); at += TALLIX_VLAN_BATCH) {
    if (stop && stop()) return fail(EINTR, at);
    const auto n = static_cast<uint32_t>(std::min<size_t>(TALLIX_VLAN_BATCH, ids.size() - at));
    CounterList* raw = nullptr;
    const uint32_t rc = tallix_get_vlan_counters(handle, ids.data() + at, n, &raw, flag);
    // Owned before rc is tested, so a list that comes with an error is freed too.
    CounterListPtr list(raw);
    if (rc != 0) return fail(rc, at);
    if (list == nullptr) return fail(TALLIX_E_FAILED, at);
    take(std::move(list));
  }
  return 0;
}

}  // namespace tallix::frontend
