// The requests the interface operations are expected to send, spelled out
// from their field values byte by byte (independently of the library's own
// layout helpers).
#ifndef TALLIX_TESTS_SUPPORT_INTF_REQUESTS_H
#define TALLIX_TESTS_SUPPORT_INTF_REQUESTS_H

#include <cstdint>
#include <vector>

#include "messages.h"

namespace tallix::test {

// Counter request: mark 3, req_type, flag, count (unaligned at bytes 9-12),
// then one interface key per if_index.
Bytes intf_counter_request(uint32_t req_type, uint8_t flag, const std::vector<uint32_t>& if_indexes);
// Set-rate request: 3, 0, 3, rate, count, then one interface key per if_index.
Bytes set_rate_request(uint32_t rate, const std::vector<uint32_t>& if_indexes);

}  // namespace tallix::test

#endif
