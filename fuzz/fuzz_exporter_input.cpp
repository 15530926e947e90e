// What the exporter reads from outside: a scraper's Accept header and the
// bytes of a request as the reception gathers them (from the network), and
// the VLAN list of its command line. Any text gives one of the two formats;
// a request is whole only once its budget is reached or its header has
// ended; a VLAN list that parses holds only ids 1-4094.
#include <cstdint>
#include <string>
#include <string_view>

#include "negotiation.h"
#include "request_reception.h"
#include "tallix_frontend/vlan_list.h"

using namespace tallix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 2) {
    const size_t budget = 64 + 64 * static_cast<size_t>(data[0] >> 2);
    const bool ready = exporter::request_ready(text, budget);
    if (text.size() >= budget && !ready) __builtin_trap();
    if (ready && text.size() < budget && text.find("\r\n\r\n") == std::string_view::npos) __builtin_trap();
  } else if (data[0] & 1) {
    const exporter::Format f = exporter::negotiate_format(text);
    if (exporter::content_type(f).empty()) __builtin_trap();
  } else {
    frontend::VlanRanges ranges;
    std::string error;
    if (frontend::parse_vlan_list(text, &ranges, &error)) {
      uint32_t prev = 0;
      for (auto [first, last] : ranges) {  // merged: ascending, apart, inside 1-4094
        if (first < 1 || last > 4094 || first > last || (prev != 0 && first <= prev + 1)) __builtin_trap();
        prev = last;
      }
    } else if (error.empty()) {
      __builtin_trap();  // every refusal says why
    }
  }
  return 0;
}
