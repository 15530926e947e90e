// Where the agent's samples come from: the statistics daemon reached
// through its run directory (--connect), or a simulated switch inside the
// agent (--embedded, a demonstration). A sample is one interface query of
// the SNMP view (request flag 1) for every port of the chassis.
#ifndef TALLIX_SNMP_AGENT_SERVICE_SOURCE_H
#define TALLIX_SNMP_AGENT_SERVICE_SOURCE_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "port_sample.h"
#include "tallix_frontend/followed_chassis.h"
#include "tallix_frontend/switch_access.h"

namespace tallix::snmp {

class ServiceSource {
 public:
  virtual ~ServiceSource() = default;
  // For the start-up log line.
  virtual std::string description() const = 0;
  virtual bool fetch(Sample* out, std::string* error) = 0;
};

// Null, with the reason in *error, when the switch cannot be set up.
std::unique_ptr<ServiceSource> open_source(const frontend::SwitchOptions& options, uint32_t handle,
                                           std::string* error);

// One query of the SNMP view for `ports` (a table of the interface-index
// service of this process, in if_index order), and the ports' states:
// true with *out filled, otherwise the reason in *error. *seen says what
// the query saw of the switch, for following its port table
// (tallix_frontend/followed_chassis.h); its states point into *states.
bool query_snmp_view(uint32_t handle, const std::vector<platform::PortInfo>& ports, Sample* out,
                     std::string* error, std::vector<IfidxPortState>* states, frontend::AttemptSeen* seen);

}  // namespace tallix::snmp

#endif
