// VLAN counters for a list of ids of any length: one tallix_get_vlan_counters
// call per TALLIX_VLAN_BATCH ids, in order.
#ifndef TALLIX_FRONTEND_VLAN_FETCH_H
#define TALLIX_FRONTEND_VLAN_FETCH_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tallix/client.h"

namespace tallix::frontend {

struct CounterListFree {
  void operator()(CounterList* l) const { tallix_lib_free(l); }
};
using CounterListPtr = std::unique_ptr<CounterList, CounterListFree>;

struct VlanFetchFailure {
  uint32_t code = 0;  // the failed call's result, or EINTR when stopped
  size_t first_id = 0;  // index in `ids` of the failed batch's first id
};

// Hands each batch's list to `take`, in order. Returns 0, or the first
// failure's code (the batches before it were handed over). `stop`, when set,
// is asked before each call; true ends the fetch with EINTR. `flag` is the
// request flag of every call (0 the operator view, 1 the SNMP view).
uint32_t fetch_vlan_batches(uint32_t handle, const std::vector<uint32_t>& ids,
                            const std::function<void(CounterListPtr)>& take,
                            const std::function<bool()>& stop = {}, VlanFetchFailure* failure = nullptr,
                            uint8_t flag = 0);

}  // namespace tallix::frontend

#endif
