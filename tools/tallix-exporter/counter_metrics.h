// Counter records to metric families: the interface view and the VLAN view
// of the 548-byte record, read field by field through the record layout.
//
// Every counter slot becomes one series of a `_total` family, labelled with
// the direction and traffic kind the slot counts; the last-cleared time of a
// record is the creation time of each of its counter series, so a clear
// reads as a reset. Averages and sample rates become gauges.
#ifndef TALLIX_EXPORTER_COUNTER_METRICS_H
#define TALLIX_EXPORTER_COUNTER_METRICS_H

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "exposition.h"
#include "wire/be.h"

namespace tallix::exporter {

struct PortLabel {
  uint32_t if_index = 0;
  std::string name;
};

// The records of a CounterList of `size` bytes (u32 count, then records),
// each a 548-byte view. Records that the size does not hold are left out.
std::vector<wire::ByteView> list_records(const uint8_t* list, size_t size);

// The record's last-cleared time as Unix seconds, or nothing when the
// counters were never cleared (both fields 0) or the time is not valid
// (negative seconds, nanoseconds above 999,999,999).
std::optional<std::string> last_cleared(wire::ByteView record);

// The "if_index" label value: "0x1a010005".
std::string if_index_label(uint32_t if_index);

// Appends the interface families. Records whose own result is non-zero,
// whose if_index is not one of `ports` or that repeat an if_index already
// seen are left out and counted in `*skipped`.
void append_interface_families(const std::vector<PortLabel>& ports, const std::vector<wire::ByteView>& records,
                               std::vector<Family>* out, size_t* skipped);

// Appends the VLAN families. Records with a non-zero result (the VLAN is not
// known to the service) or a repeated VLAN id are left out and counted.
void append_vlan_families(const std::vector<wire::ByteView>& records, std::vector<Family>* out, size_t* skipped);

}  // namespace tallix::exporter

#endif
