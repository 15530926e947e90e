// How show_intf_counters prints one interface counter record: the full form
// (first answer) and the SNMP form (second answer), and the last-cleared
// line both share.
#ifndef TALLIX_HANDLERS_INTF_RECORD_PRINT_H
#define TALLIX_HANDLERS_INTF_RECORD_PRINT_H

#include <cstddef>
#include <cstdint>

namespace tallix::handlers {

// `record` points at the 548 bytes of one record (inside a CounterList, so
// at no particular alignment). Output goes to standard output.
void print_record_full(const uint8_t* record);
void print_record_snmp(const uint8_t* record);

// The time text of the last-cleared line: "bad-nsec", or the UTC time of day
// of the seconds (with "-" before it for negative seconds). Writes at most
// `size` bytes, NUL included; `size` is at least kLastClearedTextLen.
inline constexpr size_t kLastClearedTextLen = 20;
void last_cleared_text(int32_t sec, uint32_t nsec, char* text, size_t size);

}  // namespace tallix::handlers

#endif
