// What the VLAN command targets share: a command built from the fuzzer's
// bytes (its VLAN ranges), run with its reply text collected, and the
// checks every run must pass whatever the service answered.
#ifndef TALLIX_FUZZ_VLAN_COMMAND_H
#define TALLIX_FUZZ_VLAN_COMMAND_H

#include <cstdint>
#include <utility>
#include <vector>

#include "scripted_service.h"

namespace tallix::fuzz {

// Up to four ranges, each of up to 240 VLANs (some reversed, some at the top
// of the u32 range), so a command makes a few batches of up to 200.
inline std::vector<std::pair<uint32_t, uint32_t>> take_ranges(Input& in) {
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  const unsigned n = in.take() % 5;
  for (unsigned i = 0; i < n; ++i) {
    const uint8_t kind = in.take();
    uint32_t first = (uint32_t{in.take()} << 8) | in.take();
    if (kind & 0x80) first = 0xFFFFFF00u | (first & 0xFF);
    const uint32_t span = kind & 0x7F;
    uint32_t last = (kind & 0x40) ? first - 1 - (span & 0x0F) : first + span * 2;
    if ((kind & 0x80) && last < first) last = 0xFFFFFFFFu;
    ranges.emplace_back(first, last);
  }
  return ranges;
}

}  // namespace tallix::fuzz

#endif
