#include "tallix_frontend/chassis_ports.h"

#include "tallix_platform/ports.h"

namespace tallix::frontend {

std::vector<platform::PortInfo> chassis_ports() {
  std::vector<IfidxPort> listed(ifidx_port_list(nullptr, 0));
  // The table may change between the calls: list again into the size it has now.
  for (size_t n; (n = ifidx_port_list(listed.data(), listed.size())) != listed.size();) listed.resize(n);
  std::vector<platform::PortInfo> ports;
  ports.reserve(listed.size());
  for (const IfidxPort& p : listed)
    ports.push_back(platform::PortInfo{p.if_index, p.type, p.name, p.speed_bps});
  return ports;
}

uint32_t port_states(std::vector<IfidxPortState>* out) {
  // Room for a chassis that grows between two asks: ask again with the size it has.
  std::vector<IfidxPortState> got(out->empty() ? 128 : out->size());
  for (;;) {
    size_t count = 0;
    if (uint32_t rc = ifidx_port_states(got.data(), got.size(), sizeof(IfidxPortState), &count); rc != 0)
      return rc;
    if (count <= got.size()) {
      got.resize(count);
      *out = std::move(got);
      return 0;
    }
    got.resize(count);
  }
}

}  // namespace tallix::frontend
