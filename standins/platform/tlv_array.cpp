// The stand-in TLV library: aligned TLV arrays in the format of
// tallix_platform/tlv_format.h.
#include <cstring>

#include "tallix/platform.h"
#include "tallix_platform/tlv_format.h"
#include "wire/be.h"

using namespace tallix::platform;
namespace wire = tallix::wire;

namespace {

constexpr uint32_t kCounterValueLen = 16;

uint64_t padded(uint64_t value_len) {
  return kTlvHeaderLen + (value_len + kTlvAlign - 1) / kTlvAlign * kTlvAlign;
}

// Any other value, and its padding.
__attribute__((noinline)) void write_value(uint8_t* tlv, uint32_t value_len, const void* value, uint64_t size,
                                           uint32_t flags) {
  if (value_len != 0) std::memcpy(tlv + kTlvHeaderLen, value, value_len);
  const uint64_t pad = size - kTlvHeaderLen - value_len;
  // The padding is below kTlvAlign bytes: it fits size_t on any host.
  if ((flags & kTlvFlagZeroPad) != 0 && pad != 0) {
    std::memset(tlv + kTlvHeaderLen + value_len, 0, static_cast<size_t>(pad));
  }
}

static_assert(kCounterValueLen % kTlvAlign == 0, "a counter value needs no padding");

}  // namespace

extern "C" {

// A value too long for the u16 length field cannot be carried: its size is
// UINT32_MAX, which no array has room for.
uint32_t tlv_padded_size(uint32_t value_len) {
  if (value_len > kTlvMaxValueLen) return UINT32_MAX;
  return static_cast<uint32_t>(padded(value_len));
}

uint32_t tlv_padded_append(void* array, uint32_t room, uint16_t type, uint32_t value_len, const void* value,
                           uint32_t flags) {
  if (array == nullptr || value_len > kTlvMaxValueLen || (value == nullptr && value_len != 0)) {
    return kTlvErrBadArgument;
  }
  if (room < kTlvArrayHeaderLen) return kTlvErrBadArray;
  auto* a = static_cast<uint8_t*>(array);
  const uint32_t used = wire::load_u32(a);
  if (used % kTlvAlign != 0 || used > room - kTlvArrayHeaderLen) return kTlvErrBadArray;
  const uint64_t size = padded(value_len);
  if (size > uint64_t{room} - kTlvArrayHeaderLen - used) return kTlvErrNoRoom;

  uint8_t* tlv = a + kTlvArrayHeaderLen + used;
  wire::store_u16(tlv + 0, type);
  wire::store_u16(tlv + 2, static_cast<uint16_t>(value_len));
  if (value_len == kCounterValueLen) {
    // Counter values are 16 bytes and need no padding: a single move, and
    // no call, so that this path saves no registers.
    std::memcpy(tlv + kTlvHeaderLen, value, kCounterValueLen);
  } else {
    write_value(tlv, value_len, value, size, flags);
  }
  wire::store_u32(a, static_cast<uint32_t>(used + size));
  return 0;
}

}  // extern "C"
