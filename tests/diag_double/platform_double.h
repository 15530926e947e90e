// Recording doubles of the debug-dump, event-history and TLV facilities.
// The other platform operations only exist so that the program links.
#ifndef TALLIX_TESTS_DIAG_DOUBLE_PLATFORM_DOUBLE_H
#define TALLIX_TESTS_DIAG_DOUBLE_PLATFORM_DOUBLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tallix/tallix.h"

namespace tallix::test::dbl {

struct DumpCall {
  uint32_t handle;
  XportAddress service;
  const void* service_ptr;
  std::vector<uint8_t> args;
  std::string routine;
};
struct HistCall {
  CliContext* ctx;
  XportAddress instance;
  uint32_t id, selector, flags;
};
struct AppendCall {
  void* array;
  uint32_t room;
  uint16_t type;
  uint32_t value_len;
  const void* value;
  uint32_t flags;
};

struct Doubles {
  std::vector<DumpCall> dumps;
  std::vector<HistCall> hists;
  std::vector<uint32_t> size_args;
  std::vector<AppendCall> appends;
  int dump_result = 0;
  int hist_result = 0;
  uint32_t padded_size = 24;
  unsigned fail_append_at = 0;  // 1-based call that fails; 0: none
  uint32_t fail_code = 0;
};

// Clears the records and restores the defaults.
Doubles& doubles();
void reset_doubles();

}  // namespace tallix::test::dbl

#endif
