// The status-and-text reply: what the diagnostics requests and the
// switch's control requests are answered with.
//
//   u32 status (0 = ok, else an error code) | u32 text_len | text_len bytes
#ifndef TALLIX_WIRE_TEXT_REPLY_H
#define TALLIX_WIRE_TEXT_REPLY_H

#include <cstddef>
#include <cstdint>

#include "wire/be.h"

namespace tallix::wire::text_reply {

inline constexpr size_t kStatusOff = 0;
inline constexpr size_t kTextLenOff = 4;
inline constexpr size_t kHeaderLen = 8;  // the text starts here

inline void put_header(uint8_t* p, uint32_t status, uint32_t text_len) {
  store_u32(p + kStatusOff, status);
  store_u32(p + kTextLenOff, text_len);
}

// The status and text length of the `size`-byte reply at p; false when it
// is shorter than its header or than the text it announces.
inline bool read_header(const uint8_t* p, size_t size, uint32_t* status, uint32_t* text_len) {
  const ByteView in(p, size);
  uint32_t st = 0, len = 0;
  if (!in.u32(kStatusOff, &st) || !in.u32(kTextLenOff, &len) || !in.has(kHeaderLen, len)) return false;
  *status = st;
  *text_len = len;
  return true;
}

}  // namespace tallix::wire::text_reply

#endif
