/// @file
/// The stand-in TLV library's array format (tlv_padded_size,
/// tlv_padded_append). Every multi-byte field is big-endian.
///
/// An aligned TLV array of `room` bytes:
///
///     offset 0  u32 used: how many bytes of TLVs follow the word (a multiple of 4)
///     offset 4  the TLVs, one after another
///
/// One TLV:
///
///     u16 type | u16 value length | value | zero padding to a 4-byte boundary
///
/// An all-zero array is an empty one, so room that was cleared needs no other
/// set-up. A TLV with a v-byte value takes 4 + v rounded up to 4 bytes
/// (20 for a 16-byte value). An append that does not fit the room, or an
/// array whose used word does not fit its own room, is refused and the array
/// is left as it was.
///
/// The last argument of tlv_padded_append: bit 0 writes the padding as zero
/// bytes; without it the padding bytes keep what they held. Other bits are
/// ignored.
#ifndef TALLIX_PLATFORM_TLV_FORMAT_H
#define TALLIX_PLATFORM_TLV_FORMAT_H

#include <cstdint>

namespace tallix::platform {

inline constexpr uint32_t kTlvArrayHeaderLen = 4;  ///< the array's used word
inline constexpr uint32_t kTlvHeaderLen = 4;  ///< a TLV's type and length
inline constexpr uint32_t kTlvAlign = 4;  ///< every TLV starts at a multiple of it
inline constexpr uint32_t kTlvMaxValueLen = 0xFFFF;  ///< what the u16 length carries
inline constexpr uint32_t kTlvFlagZeroPad = 1;  ///< tlv_padded_append: write the padding as zeros

/// Result codes of tlv_padded_append.
inline constexpr uint32_t kTlvErrBadArgument = 0x40B00001u;  ///< null array/value, value too long
inline constexpr uint32_t kTlvErrNoRoom = 0x40B00002u;  ///< the TLV does not fit the room
inline constexpr uint32_t kTlvErrBadArray = 0x40B00003u;  ///< the used word does not fit the room

}  // namespace tallix::platform

#endif
