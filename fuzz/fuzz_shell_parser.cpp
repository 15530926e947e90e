// The operator shell's command parser on arbitrary lines: parse_line,
// next_choices and completions read only the line, and a line that parses
// carries what its command needs (a VLAN list inside 1-4094 in ascending,
// non-overlapping ranges; a port from the table).
#include <cstdint>
#include <string>
#include <string_view>

#include "parser.h"
#include "tallix_platform/ifidx.h"

using namespace tallix;

namespace {

const shell::PortTable& ports() {
  static const shell::PortTable table = [] {
    shell::PortTable t;
    for (uint16_t slot = 1; slot <= 2; ++slot)
      for (uint16_t port = 1; port <= 48; ++port) {
        const uint32_t idx = (uint32_t{0x1A} << 24) | (uint32_t{slot} << 16) | port;
        t.push_back(platform::PortInfo{idx, platform::kIfTypeEthernet,
                                       "Ethernet" + std::to_string(slot) + "/" + std::to_string(port), 0});
      }
    for (uint16_t n = 1; n <= 4; ++n)
      t.push_back(platform::PortInfo{(uint32_t{0x22} << 24) | n, platform::kIfTypePortChannel,
                                     "port-channel" + std::to_string(n), 0});
    return t;
  }();
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const shell::ParseResult r = shell::parse_line(line, ports());
  if (r.status == shell::ParseResult::kOk) {
    const shell::ParsedCommand& c = r.command;
    if (c.has_vlans) {
      uint32_t prev = 0;
      for (auto [first, last] : c.vlans) {
        if (first < shell::kVlanMin || last > shell::kVlanMax || first > last || first <= prev)
          __builtin_trap();
        prev = last;
      }
    }
  } else if (r.status == shell::ParseResult::kError && r.error.empty()) {
    __builtin_trap();  // every refusal says why
  }
  (void)shell::next_choices(line, ports());
  (void)shell::completions(line, ports());
  return 0;
}
