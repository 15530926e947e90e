#include "port_sample.h"

namespace tallix::snmp {

ColumnCounters column_counters(const uint8_t* record) {
  ColumnCounters out{};
  for (int c = 0; c < TALLIX_IFMIB_COUNTER_COUNT; ++c)
    out[static_cast<size_t>(c)] = tallix_ifmib_counter(record, c);
  return out;
}

uint64_t record_service_ns(const uint8_t* record) {
  return tallix_be_u64(record + TALLIX_REC_OPAQUE_OFF + 8);
}

}  // namespace tallix::snmp
