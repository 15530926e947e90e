/*
 * Turns if_index ranges into one key per port in two passes. The first adds up the ports so the
 * caller can size its buffer; the second asks the interface-index service again and writes the
 * keys into that buffer. The total of the first pass is the hard limit of the second, so ranges
 * that grew in between are refused.
 */
#include "support/public_api.h"

#include "client/intf_range_expand.h"

#include "wire/messages.h"

namespace tallix::client {

uint32_t count_range_ports(const IfIndexRangeList* ranges, CountPass pass, uint64_t* total) {
  // 64 bits wide, as the 32-bit counts of several ranges can add up past UINT32_MAX.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < ranges->count; ++i) {
    const IfIndexRange& r = ranges->range[i];
    uint32_t n = 0;
    uint32_t rc = ifidx_range_port_count(r.first_if_index, r.last_if_index, &n);
    if (rc != 0) return rc;
    if (pass == CountPass::kPortCountOnly) {
      sum += n;
      continue;
    }
    for (uint32_t j = 0; j < n; ++j) {
      uint32_t if_index = 0;
      rc = ifidx_range_port_at(r.first_if_index, r.last_if_index, &if_index, j);
      if (rc != 0) return rc;
      ++sum;
    }
  }
  *total = sum;
  return 0;
}

FillStatus fill_range_keys(const IfIndexRangeList* ranges, uint64_t total, uint8_t* entries, uint32_t* code) {
  uint64_t written = 0;
  for (uint32_t i = 0; i < ranges->count; ++i) {
    const IfIndexRange& r = ranges->range[i];
    uint32_t n = 0;
    uint32_t rc = ifidx_range_port_count(r.first_if_index, r.last_if_index, &n);
    if (rc != 0) {
      *code = rc;
      return FillStatus::kLookupFailed;
    }
    // More ports than the request has room for: refuse before writing any.
    if (n > total - written) return FillStatus::kCountChanged;
    for (uint32_t j = 0; j < n; ++j) {
      uint32_t if_index = 0;
      rc = ifidx_range_port_at(r.first_if_index, r.last_if_index, &if_index, j);
      if (rc != 0) {
        *code = rc;
        return FillStatus::kLookupFailed;
      }
      wire::put_key(entries + wire::key::kLen * written, TALLIX_KEY_INTF, if_index);
      ++written;
    }
  }
  // Fewer ports than counted would leave entries of zeroes in the request.
  return written == total ? FillStatus::kOk : FillStatus::kCountChanged;
}

}  // namespace tallix::client
