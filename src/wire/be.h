// Big-endian reader and writer for every byte that crosses the wire.
//
// Records sit at unaligned offsets in replies and lists, so fields are
// assembled from their bytes, most significant first; nothing here ever casts
// a pointer into a message to a wider type. ByteView bounds every read by the
// length of the bytes it was given.
#ifndef TALLIX_WIRE_BE_H
#define TALLIX_WIRE_BE_H

#include <cstddef>
#include <cstdint>

namespace tallix::wire {

inline uint16_t load_u16(const uint8_t* p) {
  return static_cast<uint16_t>((uint32_t{p[0]} << 8) | uint32_t{p[1]});
}

inline uint32_t load_u32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

inline uint64_t load_u64(const uint8_t* p) {
  return (uint64_t{load_u32(p)} << 32) | uint64_t{load_u32(p + 4)};
}

inline void store_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

inline void store_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

inline void store_u64(uint8_t* p, uint64_t v) {
  store_u32(p, static_cast<uint32_t>(v >> 32));
  store_u32(p + 4, static_cast<uint32_t>(v));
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
  constexpr bool has(size_t offset, size_t len) const {
    return offset <= size_ && len <= size_ - offset;
  }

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
