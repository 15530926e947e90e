/*
 * Reads a record's IF-MIB columns one by one into an array indexed by column.
 */
#include "port_sample.h"

namespace tallix::snmp {

ColumnCounters column_counters(const uint8_t* record) {
  ColumnCounters out{};
  for (int c = 0; c < TALLIX_IFMIB_COUNTER_COUNT; ++c)
    out[static_cast<size_t>(c)] = tallix_ifmib_counter(record, c);
  return out;
}

}  // namespace tallix::snmp
