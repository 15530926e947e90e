// Expanding a caller's if_index ranges into single interfaces through the
// interface-index service, in the two passes every interface request makes:
// the first counts (to size the request), the second writes one key per
// port. The service is trusted to answer the same both times, but a second
// pass that finds other ports than the first counted never writes past the
// entries the request was sized for.
#ifndef TALLIX_CLIENT_INTF_RANGE_EXPAND_H
#define TALLIX_CLIENT_INTF_RANGE_EXPAND_H

#include <cstdint>

#include "tallix/client.h"

namespace tallix::client {

// How the first pass counts a range's ports.
enum class CountPass {
  kLookUpEachPort,  // the port count, then every port looked up and counted
  kPortCountOnly,  // the port count alone
};

// First pass over every range. Returns 0 with *total set, or the non-zero
// code of the interface-index call that failed.
uint32_t count_range_ports(const IfIndexRangeList* ranges, CountPass pass, uint64_t* total);

enum class FillStatus {
  kOk,  // exactly `total` keys written
  kLookupFailed,  // an interface-index call failed; its code is in *code
  kCountChanged,  // the ranges no longer hold `total` ports
};

// Second pass: the port count of each range again, then every port in port
// order, writing key_type 2 and the if_index into the 32-byte entry k at
// entries + 32 * k. Never writes entry `total` or beyond; stops at the first
// failure. The reserved bytes of each entry are left as they are.
FillStatus fill_range_keys(const IfIndexRangeList* ranges, uint64_t total, uint8_t* entries, uint32_t* code);

}  // namespace tallix::client

#endif
