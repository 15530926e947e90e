// The views operators use most: one line per port (`show interface
// counters`) or per VLAN (`show vlan counters brief`), with rates from two
// samples taken one interval apart.
#ifndef TALLIX_SHELL_SUMMARY_VIEWS_H
#define TALLIX_SHELL_SUMMARY_VIEWS_H

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "counter_fetch.h"
#include "ifname.h"
#include "pacer.h"
#include "port_words.h"
#include "rates.h"
#include "tallix_frontend/vlan_list.h"

namespace tallix::shell {

struct Sample {
  std::chrono::nanoseconds at{0};
  int64_t wall_ns = 0;  // the wall-clock time of `at`; 0 when not known
  Records records;
  PortStates states;  // the ports' states when the interface views took it; empty: not known
};

// Every port of the chassis, one request. 0 or the client API's code.
uint32_t sample_interfaces(uint32_t handle, const PortTable& ports, Pacer& pacer, Sample* out);
// The listed ports only: one request of one IfIndexRange per run of them.
uint32_t sample_port_list(uint32_t handle, const PortTable& ports, Pacer& pacer, Sample* out);
// The listed VLANs (every VLAN id 1-4094 when `ranges` is empty), 200 a
// request. VLANs the service does not have (a non-zero record result) are
// left out, unless `keep_missing`.
uint32_t sample_vlans(uint32_t handle, const frontend::VlanRanges& ranges, Pacer& pacer, Sample* out,
                      bool keep_missing = false);

// A record's result: 0, or why the service has no counters for its key.
uint32_t record_result(const uint8_t* record);

TrafficSnapshot interface_traffic(const uint8_t* record);
TrafficSnapshot vlan_traffic(const uint8_t* record);

// The table (human units) or JSON (exact integers) of two samples. JSON is
// indented by `indent`, or on one line when it is -1. The table's state
// column is the later sample's status word for the port, "-" when that
// sample does not know it; the JSON rows hold the records' own figures (the
// states are the status view's).
std::string interface_summary_text(const PortTable& ports, const Sample& before, const Sample& after);
std::string interface_summary_json(const PortTable& ports, const Sample& before, const Sample& after,
                                   int indent = 2);
std::string vlan_brief_text(const Sample& before, const Sample& after);
std::string vlan_brief_json(const Sample& before, const Sample& after, int indent = 2);

}  // namespace tallix::shell

#endif
