// Big-endian reader and writer for every byte that crosses the wire.
//
// Records sit at unaligned offsets in replies and lists, so fields are
// copied out of and into their bytes, most significant first; nothing here
// ever casts a pointer into a message to a wider type. ByteView bounds every
// read by the length of the bytes it was given.
//
// The reads are the public record view's (tallix_be_u16/32/64), so a caller
// reading a record and the library read the same bytes the same way; GCC and
// Clang compile their byte-by-byte form to one load and a byte swap.
#ifndef TALLIX_WIRE_BE_H
#define TALLIX_WIRE_BE_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tallix/records.h"

namespace tallix::wire {

// The bytes are moved with memcpy into a local value and its order turned
// with a byte swap where the machine is little-endian: one store, whatever
// the alignment, where the compiler does not merge the single bytes.
namespace be_detail {
template <typename T>
inline T to_big(T v) {
  if constexpr (std::endian::native == std::endian::big) {
    return v;
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(v));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(v));
  } else {
    return static_cast<T>(__builtin_bswap64(v));
  }
}
template <typename T>
inline void store(uint8_t* p, T v) {
  v = to_big(v);
  std::memcpy(p, &v, sizeof v);
}
}  // namespace be_detail

inline uint16_t load_u16(const uint8_t* p) { return tallix_be_u16(p); }
inline uint32_t load_u32(const uint8_t* p) { return tallix_be_u32(p); }
inline uint64_t load_u64(const uint8_t* p) { return tallix_be_u64(p); }
inline void store_u16(uint8_t* p, uint16_t v) { be_detail::store(p, v); }
inline void store_u32(uint8_t* p, uint32_t v) { be_detail::store(p, v); }
inline void store_u64(uint8_t* p, uint64_t v) { be_detail::store(p, v); }
// Two consecutive u64 fields, a then b, in one 16-byte store where the
// machine has 16-byte vectors: records of many counters are bound by the
// number of stores that write them.
inline void store_u64_pair(uint8_t* p, uint64_t a, uint64_t b) {
  using Pair = uint64_t __attribute__((vector_size(16)));
  const Pair v = {be_detail::to_big(a), be_detail::to_big(b)};
  std::memcpy(p, &v, sizeof v);
}

// A read-only window on received bytes. Every accessor checks that the field
// lies wholly inside the window; the offset arithmetic cannot wrap because the
// check is written as a comparison against what is left.
class ByteView {
 public:
  constexpr ByteView() = default;
  constexpr ByteView(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}

  constexpr const uint8_t* data() const { return data_; }
  constexpr size_t size() const { return size_; }

  // True when [offset, offset + len) lies inside the view.
  constexpr bool has(size_t offset, size_t len) const { return offset <= size_ && len <= size_ - offset; }

  bool u8(size_t offset, uint8_t* out) const {
    if (!has(offset, 1)) return false;
    *out = data_[offset];
    return true;
  }
  bool u16(size_t offset, uint16_t* out) const {
    if (!has(offset, 2)) return false;
    *out = load_u16(data_ + offset);
    return true;
  }
  bool u32(size_t offset, uint32_t* out) const {
    if (!has(offset, 4)) return false;
    *out = load_u32(data_ + offset);
    return true;
  }
  bool u64(size_t offset, uint64_t* out) const {
    if (!has(offset, 8)) return false;
    *out = load_u64(data_ + offset);
    return true;
  }

  // The sub-window [offset, offset + len), or an empty view when it does not fit.
  ByteView sub(size_t offset, size_t len) const {
    if (!has(offset, len)) return ByteView();
    return ByteView(data_ + offset, len);
  }

 private:
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
};

// Sizes of the form base + unit * count, computed in 64 bits and refused when
// they would pass a limit. Returns false when the size is over `limit`.
constexpr bool sized(uint64_t base, uint64_t unit, uint64_t count, uint64_t limit, uint64_t* out) {
  if (unit != 0 && count > (limit - (base > limit ? limit : base)) / unit) return false;
  uint64_t total = base + unit * count;
  if (total > limit) return false;
  *out = total;
  return true;
}

}  // namespace tallix::wire

#endif
