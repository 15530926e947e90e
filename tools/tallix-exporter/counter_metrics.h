// Counter records to metric families: the interface view and the VLAN view
// of the 548-byte record, read field by field through the public record view.
//
// The counters come from the service's SNMP view (request flag 1), which
// counts from the service's start and never goes back, so an operator's
// clear is no counter reset: every counter slot becomes one series of a
// `_total` family, labelled with the direction and traffic kind the slot
// counts, created at the service's start. The operator view (flag 0) gives
// only the last-cleared time, as a gauge. Averages and sampling intervals
// become gauges, and the chassis' port list an info and a speed family.
#ifndef TALLIX_EXPORTER_COUNTER_METRICS_H
#define TALLIX_EXPORTER_COUNTER_METRICS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exposition.h"

namespace tallix::exporter {

// One counter record: its 548 bytes, as the record view's list accessor
// hands them out.
using RecordRef = const uint8_t*;

struct PortLabel {
  uint32_t if_index = 0;
  std::string name;
  uint8_t type = 0;  // the if_index's type code
  uint64_t speed_bps = 0;  // line rate, 0 when not known
  std::string description;  // the operator's label of the port; empty: none
};

// Counter records of one scrape: the SNMP view's, and the operator view's
// for the last-cleared times (possibly fewer, or none).
struct RecordViews {
  std::vector<RecordRef> snmp;
  std::vector<RecordRef> op;
};

// The records of a CounterList of `size` bytes (u32 count, then records),
// each 548 bytes. Records that the size does not hold are left out.
std::vector<RecordRef> list_records(const uint8_t* list, size_t size);

// The record's last-cleared time as Unix seconds, or nothing when the
// counters were never cleared (both fields 0) or the time is not valid
// (negative seconds, nanoseconds above 999,999,999).
std::optional<std::string> last_cleared(RecordRef record);

// The "if_index" label value: "0x1a010005".
std::string if_index_label(uint32_t if_index);

// The "kind" label of tallix_interface_info: "ethernet", "port_channel", or
// "type_0x.." for another type code.
std::string port_kind_label(uint8_t type);

// Appends the port families (info and speed) of every port of `ports`.
void append_port_families(const std::vector<PortLabel>& ports, std::vector<Family>* out);

// Appends the interface families. SNMP-view records whose own result is
// non-zero, whose if_index is not one of `ports` or that repeat an if_index
// already seen are left out and counted in `*skipped`. `created` (Unix
// seconds) is the creation time of every counter series: the service's
// start, when known. `collectors` says which families: the counters and
// last-cleared times (interfaces), the averages and intervals (averages).
void append_interface_families(const std::vector<PortLabel>& ports, const RecordViews& records,
                               const std::optional<std::string>& created, std::vector<Family>* out,
                               size_t* skipped, uint32_t collectors = kAllCollectors);

// Appends the VLAN families. SNMP-view records with a non-zero result (the
// VLAN is not known to the service) or a repeated VLAN id are left out and
// counted.
void append_vlan_families(const RecordViews& records, const std::optional<std::string>& created,
                          std::vector<Family>* out, size_t* skipped);

}  // namespace tallix::exporter

#endif
