// The reply a handler writes: the transport's reply buffer, written where
// it lies (a buffer kept from an earlier reply, or a connection's shared
// region) and handed back to the transport without a copy.
#ifndef TALLIX_SIM_REPLY_BYTES_H
#define TALLIX_SIM_REPLY_BYTES_H

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "tallix_platform/xport_service.h"

namespace tallix::sim {

class Bytes {
 public:
  Bytes() = default;
  // Writes into `buf` (growing out of it, into a buffer of its own, only
  // when a reply needs more room than it has).
  explicit Bytes(platform::ReplyBuffer&& buf) : buf_(std::move(buf)) {}
  // `size` bytes, each `value`.
  void assign(size_t size, uint8_t value) {
    uint8_t* p = buf_.resize_for_overwrite(size);
    if (p == nullptr) throw std::bad_alloc();
    std::memset(p, value, size);
  }
  // `size` bytes that the caller writes in full before the reply goes out.
  uint8_t* for_overwrite(size_t size) {
    uint8_t* p = buf_.resize_for_overwrite(size);
    if (p == nullptr) throw std::bad_alloc();
    return p;
  }
  // Only ever shortens a reply that was written.
  void resize(size_t size) { buf_.truncate(size); }
  uint8_t* data() const { return buf_.data(); }
  size_t size() const { return buf_.size(); }
  bool empty() const { return buf_.size() == 0; }
  // Hands the bytes to the transport.
  void move_to(platform::ReplyBuffer* out) { *out = std::move(buf_); }

 private:
  platform::ReplyBuffer buf_;
};

}  // namespace tallix::sim

#endif
