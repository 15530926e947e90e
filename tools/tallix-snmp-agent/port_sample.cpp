#include "port_sample.h"

namespace tallix::snmp {

uint32_t load_be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

uint64_t load_be64(const uint8_t* p) { return (uint64_t{load_be32(p)} << 32) | load_be32(p + 4); }

ColumnCounters column_counters(const uint8_t* record) {
  ColumnCounters out{};
  for (int c = 0; c < TALLIX_IFMIB_COUNTER_COUNT; ++c) {
    uint32_t slots = tallix_ifmib_counter_slots(c);
    uint64_t sum = 0;  // counters wrap mod 2^64, as the slots themselves do
    for (unsigned n = 0; n < 32; ++n) {
      if (slots & (1u << n)) sum += load_be64(record + kRecordCounterOff + 8 * n);
    }
    out[static_cast<size_t>(c)] = sum;
  }
  return out;
}

}  // namespace tallix::snmp
