// What the exporter reads from outside: a scraper's Accept header (from the
// network) and the VLAN list of its command line. Any text gives one of the
// two formats, and a VLAN list that parses holds only ids 1-4094.
#include <cstdint>
#include <string_view>

#include "negotiation.h"
#include "vlan_list.h"

using namespace tallix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] & 1) {
    const exporter::Format f = exporter::negotiate_format(text);
    if (exporter::content_type(f).empty()) __builtin_trap();
  } else if (auto ids = exporter::parse_vlan_list(text)) {
    for (uint32_t id : *ids)
      if (id < 1 || id > 4094) __builtin_trap();
  }
  return 0;
}
