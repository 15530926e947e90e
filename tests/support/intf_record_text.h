// What show_intf_counters prints for an interface record, rendered in the
// test from the record's field values and the command's quoted formats
// (independently of the library's printer), and the record made of the same
// values.
#ifndef TALLIX_TESTS_SUPPORT_INTF_RECORD_TEXT_H
#define TALLIX_TESTS_SUPPORT_INTF_RECORD_TEXT_H

#include <cstdint>
#include <string>

#include "messages.h"

namespace tallix::test {

// The field values of one interface record.
struct IntfRecordValues {
  uint32_t key_id;
  uint64_t counter[32];
  uint64_t average[8][3];  // L3 bytes/packets in/out, then MPLS, per sampling slot
  uint32_t sample_rate[3];
  int32_t sec;
  uint32_t nsec;
  uint64_t valid_bits;
  std::string time_text;  // what the last-cleared line shows for sec/nsec ("never" for its own line)

  // Distinct values in every field, derived from `seed` (seed < 58 keeps the
  // seconds within the minute).
  static IntfRecordValues distinct(uint32_t key_id, uint64_t seed);
  Record record() const;
};

// printf into a std::string.
std::string text_printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// The blocks of the first answer (full form) and of the second (SNMP form).
std::string intf_full_form(const IntfRecordValues& v);
std::string intf_snmp_form(const IntfRecordValues& v);
std::string intf_last_cleared_line(const IntfRecordValues& v);

}  // namespace tallix::test

#endif
