// The simulated switch on the in-process transport.
#include "tallix_sim/embedded.h"

#include <algorithm>
#include <cstdio>

#include "wire/messages.h"

namespace tallix::sim {

// Returns null when the service can't be created, with the reason on stderr and nothing
// registered.
std::unique_ptr<EmbeddedSwitch> EmbeddedSwitch::start(const SimConfig& config) {
  std::string error;
  auto service = Service::create(config, &error);
  if (!service) {
    std::fprintf(stderr, "simulated switch: %s\n", error.c_str());
    return nullptr;
  }
  std::unique_ptr<EmbeddedSwitch> sw(new EmbeddedSwitch());
  sw->service_ = std::move(service);
  register_chassis(sw->service_->chassis());
  sw->services_.push_back(wire::kServiceId);
  // An id listed twice, or equal to the main service's, is kept once, so each address is
  // registered and later unregistered a single time.
  for (uint32_t extra : config.history_services)
    if (std::find(sw->services_.begin(), sw->services_.end(), extra) == sw->services_.end())
      sw->services_.push_back(extra);
  // The handlers hold a plain pointer, which stays good because service_ owns the object for as
  // long as they are registered.
  Service* svc = sw->service_.get();
  for (uint32_t id : sw->services_) {
    platform::xport_register_service(XportAddress{wire::kServiceNode, id},
                                     [svc](const platform::ServiceRequest& req,
                                           platform::ReplyBuffer* reply) { return svc->handle(req, reply); });
  }
  return sw;
}

EmbeddedSwitch::~EmbeddedSwitch() {
  // A destructor's body runs before the members are destroyed, so the handlers are gone before the
  // service they point to.
  for (uint32_t id : services_) platform::xport_unregister_service(XportAddress{wire::kServiceNode, id});
}

void EmbeddedSwitch::advance(std::chrono::nanoseconds dt) { service_->advance(dt); }

Service& EmbeddedSwitch::service() { return *service_; }

}  // namespace tallix::sim
