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
  // The port manager's state; unknown (served as up, never changed) when
  // the switch has no port manager that answers.
  bool state_known = false;
  bool admin_up = true;
  bool oper_up = true;
  uint64_t last_change_ns = 0;  // the service's clock at the last operational change
  uint64_t oper_changes = 0;  // operational changes since the service started
  std::string description;  // the operator's label (ifAlias); empty: none
};

struct Sample {
  std::vector<PortSample> ports;  // in if_index order
  uint64_t service_ns = 0;  // the service's clock when it took the sample
  uint64_t run_ns = 0;  // the service's run (its start, Unix ns); 0: not told
};

// The column sums of one interface record (TALLIX_RECORD_LEN bytes).
ColumnCounters column_counters(const uint8_t* record);

}  // namespace tallix::snmp

#endif
