// How the transport front learns, on its first use, which backend the
// environment asks for.
#ifndef TALLIX_PLATFORM_XPORT_SELECT_H
#define TALLIX_PLATFORM_XPORT_SELECT_H

#include <memory>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

// The backend TALLIX_XPORT names ("socket"), or null for the in-process one.
std::unique_ptr<XportBackend> xport_backend_from_environment();

}  // namespace tallix::platform

#endif
