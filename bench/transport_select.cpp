#include "transport_select.h"

#include "tallix_platform/xport_service.h"

namespace tallix::bench {

void select_inproc_transport() { platform::xport_set_backend(nullptr); }

bool select_socket_transport(std::string* why) {
  *why = "the socket transport is not in this build";
  return false;
}

}  // namespace tallix::bench
