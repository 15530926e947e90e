/*
 * Builds the expected request bytes by appending big-endian words and single bytes in field order,
 * so no padding arises and each request ends with a count and its keys.
 */
#include "intf_requests.h"

namespace tallix::test {

namespace {

void put_word(Bytes& b, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
}

// Each key takes 32 bytes: the word 2, the if_index and 24 zeros, so two interfaces add 64.
void put_intf_keys(Bytes& b, const std::vector<uint32_t>& if_indexes) {
  for (uint32_t v : if_indexes) {
    put_word(b, 2);
    put_word(b, v);
    b.insert(b.end(), 24, 0);
  }
}

}  // namespace

Bytes intf_counter_request(uint32_t req_type, uint8_t flag, const std::vector<uint32_t>& if_indexes) {
  Bytes b;
  put_word(b, 3);
  put_word(b, req_type);
  b.push_back(flag);
  put_word(b, static_cast<uint32_t>(if_indexes.size()));
  put_intf_keys(b, if_indexes);
  return b;
}

Bytes set_rate_request(uint32_t rate, const std::vector<uint32_t>& if_indexes) {
  Bytes b;
  put_word(b, 3);
  put_word(b, 0);
  put_word(b, 3);
  put_word(b, rate);
  put_word(b, static_cast<uint32_t>(if_indexes.size()));
  put_intf_keys(b, if_indexes);
  return b;
}

}  // namespace tallix::test
