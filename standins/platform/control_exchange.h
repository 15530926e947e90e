// One control request of the platform's own to the switch, and its
// status-and-text reply.
#ifndef TALLIX_PLATFORM_CONTROL_EXCHANGE_H
#define TALLIX_PLATFORM_CONTROL_EXCHANGE_H

#include <cstdint>
#include <string>

namespace tallix::platform {

// Sends the control request of `length` bytes at `request` and waits for
// its reply within the call's wait: 0 with the reply's text in *text, the
// switch's status (its reason in *text), an errno of the transport, or
// EBADMSG for a reply shorter than its header or its text.
int control_exchange(const uint8_t* request, uint32_t length, std::string* text);

}  // namespace tallix::platform

#endif
