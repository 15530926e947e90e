// CounterRecords as JSON objects: one member per field of the record, named
// as in the record layout, numbers as numbers. Interface records use the
// interface view of the counter slots, VLAN records the VLAN view.
#ifndef TALLIX_SHELL_RECORD_JSON_H
#define TALLIX_SHELL_RECORD_JSON_H

#include <cstdint>

#include <nlohmann/json.hpp>

namespace tallix::shell {

enum class RecordView { kInterface, kVlan };

// `record` points at the 548 bytes of one record.
nlohmann::ordered_json record_json(const uint8_t* record, RecordView view);

}  // namespace tallix::shell

#endif
