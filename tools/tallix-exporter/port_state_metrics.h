// Port states to metric families: operational and administrative state,
// the time of the last operational change and how many there were, as
// node_exporter's network families give them for a host's links.
#ifndef TALLIX_EXPORTER_PORT_STATE_METRICS_H
#define TALLIX_EXPORTER_PORT_STATE_METRICS_H

#include <optional>
#include <string>
#include <vector>

#include "collectors.h"
#include "counter_metrics.h"
#include "exposition.h"
#include "tallix_platform/ports.h"

namespace tallix::exporter {

// Appends tallix_interface_up, _admin_up, _last_change_timestamp_seconds
// and _oper_changes_total for every port of `ports` that `states` has
// (nothing at all when `states` is empty: no port manager answered). The
// change counter is created at `created`, the service's start, when known.
void append_port_state_families(const std::vector<PortLabel>& ports,
                                const std::vector<IfidxPortState>& states,
                                const std::optional<std::string>& created, std::vector<Family>* out);

}  // namespace tallix::exporter

#endif
