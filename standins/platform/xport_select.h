// How the transport front learns, on its first use, which backend the
// environment asks for.
#ifndef TALLIX_PLATFORM_XPORT_SELECT_H
#define TALLIX_PLATFORM_XPORT_SELECT_H

#include <chrono>
#include <cstdint>
#include <memory>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

// The backend TALLIX_XPORT names ("socket"), or null for the in-process one.
std::unique_ptr<XportBackend> xport_backend_from_environment();

// The daemon epoch of the backend in use (XportBackend::daemon_epoch), the
// environment's choice made first.
uint64_t xport_daemon_epoch();

// One request and its reply of the platform's own (not of a caller of
// xport_*): straight through the backend, outside the fault plan and the
// logs. 0 or an errno.
int xport_platform_exchange(const XportAddress& to, uint32_t opcode, const uint8_t* payload, uint32_t length,
                            std::chrono::microseconds wait, ReplyBuffer* reply);

}  // namespace tallix::platform

#endif
