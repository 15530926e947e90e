// One sample of the switch's interfaces as the agent serves them: every
// port of the chassis with its name, type, line rate and the IF-MIB counter
// columns summed from its record of the SNMP view (counters since the
// service started, never reset by an operator's clear).
#ifndef TALLIX_SNMP_AGENT_PORT_SAMPLE_H
#define TALLIX_SNMP_AGENT_PORT_SAMPLE_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix/if_mib_columns.h"

namespace tallix::snmp {

using ColumnCounters = std::array<uint64_t, TALLIX_IFMIB_COUNTER_COUNT>;

struct PortSample {
  uint32_t if_index = 0;
  uint8_t type = 0;  // 0x1A Ethernet, 0x22 port-channel
  std::string name;  // "Ethernet1/5", "port-channel7"
  uint64_t speed_bps = 0;
  ColumnCounters counters{};
};

struct Sample {
  std::vector<PortSample> ports;  // in if_index order
  uint64_t service_ns = 0;        // the service's clock when it took the sample
};

// Record layout facts the agent reads (a 548-byte interface record).
inline constexpr size_t kRecordLen = 548;
inline constexpr size_t kRecordKeyIdOff = 4;
inline constexpr size_t kRecordResultOff = 32;
inline constexpr size_t kRecordCounterOff = 36;
inline constexpr size_t kRecordServiceNsOff = 292 + 8;  // in the service's opaque bytes

// The column sums of one record, following tallix_ifmib_counter_slots.
// `record` holds kRecordLen bytes.
ColumnCounters column_counters(const uint8_t* record);

uint32_t load_be32(const uint8_t* p);
uint64_t load_be64(const uint8_t* p);

}  // namespace tallix::snmp

#endif
