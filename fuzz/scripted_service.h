// A statistics service for the fuzz targets: the in-process transport
// answers every request with the bytes the fuzzer chose, so the library's
// receivers and handlers read them exactly as they would read a reply from
// the switch.
#ifndef TALLIX_FUZZ_SCRIPTED_SERVICE_H
#define TALLIX_FUZZ_SCRIPTED_SERVICE_H

#include <cstddef>
#include <cstdint>

#include "tallix/xport.h"

namespace tallix::fuzz {

inline constexpr uint32_t kHandle = 7;

// The fuzzer's input split into what goes wrong in the transport and the
// bytes of the reply(ies).
struct Input {
  const uint8_t* data;
  size_t size;
  // Takes one byte off the front (0 once the input is used up).
  uint8_t take() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
};

// Registers the service (once) and shrinks the wait unit so a withheld reply
// costs microseconds. Every call resets the transport's faults.
void setup();

// Every request from now on is answered with a copy of these bytes.
void answer_with(const uint8_t* reply, size_t size);
// Requests are answered with successive slices of `replies`: each slice is a
// two-byte big-endian length and that many bytes (cut short at the end).
// Once the slices are used up, requests get no reply at all.
void answer_with_slices(const uint8_t* replies, size_t size);

// Arms receive faults from one control byte: bits 0-2 give the number of
// EINTR failures in front of the next receive (5 and up: the fourth is
// followed by another errno), bit 3 withholds the next reply, bit 4 fails
// the next send.
void arm_faults(uint8_t ctl);

// Sends a 13-byte request to the service, as a _req step would.
bool send_request(XportMessage* sent);

// Gives `reply` to the transport and receives it: `msg` then holds a
// received message with exactly those bytes as payload.
bool receive(const uint8_t* reply, size_t size, XportMessage* msg);

}  // namespace tallix::fuzz

#endif
