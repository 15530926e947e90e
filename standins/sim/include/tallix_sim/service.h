// The simulated switch's statistics service: owns the counters of the
// simulated chassis and answers the counter opcodes 0x7803-0x780A, the
// platform's dump and event-history messages, and its own control messages
// (control.h). Transport-neutral: the embedded switch and the daemon both
// hand it requests.
#ifndef TALLIX_SIM_SERVICE_H
#define TALLIX_SIM_SERVICE_H

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "tallix_platform/xport_service.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/config.h"
#include "tallix_sim/faults.h"

namespace tallix::sim {

struct State;

class Service {
 public:
  // Null, with the reason in *error, when the chassis file cannot be read.
  static std::unique_ptr<Service> create(const SimConfig& config, std::string* error);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Answers one request: true with *reply filled, false for no reply.
  // Thread-safe; a malformed request gets an error reply, never a crash.
  bool handle(const platform::ServiceRequest& request, platform::ReplyBuffer* reply);

  // Moves simulated time (and the traffic) forward; false, with nothing
  // moved, when the time would pass about 833 days (counters would wrap).
  bool advance(std::chrono::nanoseconds dt);
  // Simulated time since the start.
  std::chrono::nanoseconds now() const;

  const Chassis& chassis() const;

  void set_fault(const Fault& fault);
  void clear_faults();

  // The counter slots of an interface or VLAN as a query would show them:
  // since the last clear, or (snmp) since the start.
  std::optional<std::array<uint64_t, 32>> intf_counters(uint32_t if_index, bool snmp = false);
  std::optional<std::array<uint64_t, 32>> vlan_counters(uint32_t vlan_id, bool snmp = false);

  // A line for the system-event history (the daemon notes refused peers).
  void note_system_event(const std::string& text);

 private:
  explicit Service(std::unique_ptr<State> state);
  std::unique_ptr<State> s_;
};

}  // namespace tallix::sim

#endif
