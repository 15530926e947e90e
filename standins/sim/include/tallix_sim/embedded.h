// The simulated switch inside the calling process, on the in-process
// transport: the default for the operator shell and for tests.
#ifndef TALLIX_SIM_EMBEDDED_H
#define TALLIX_SIM_EMBEDDED_H

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "tallix_sim/config.h"
#include "tallix_sim/service.h"

namespace tallix::sim {

class EmbeddedSwitch {
 public:
  // Registers the chassis with the interface-index stand-in and the service
  // at node 0xFE000000, service 399 (and at the configured event-history
  // instances). Null, with a line on standard error, when the chassis file
  // cannot be read.
  static std::unique_ptr<EmbeddedSwitch> start(const SimConfig& config = {});
  // Unregisters; no exchange may be running.
  ~EmbeddedSwitch();
  EmbeddedSwitch(const EmbeddedSwitch&) = delete;
  EmbeddedSwitch& operator=(const EmbeddedSwitch&) = delete;

  void advance(std::chrono::nanoseconds dt);
  Service& service();

 private:
  EmbeddedSwitch() = default;
  std::unique_ptr<Service> service_;
  std::vector<uint32_t> services_;
};

}  // namespace tallix::sim

#endif
