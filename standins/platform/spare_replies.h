// Reply buffers a backend keeps once their message is dropped, to fill with
// a later reply: a client polling large replies writes the same memory again
// instead of allocating, and faulting in, a reply's worth of pages per call.
// At most `count` buffers and `bytes` of capacity in all; thread-safe.
#ifndef TALLIX_PLATFORM_SPARE_REPLIES_H
#define TALLIX_PLATFORM_SPARE_REPLIES_H

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

class SpareReplies {
 public:
  SpareReplies(size_t count, size_t bytes) : count_(count), bytes_(bytes) {}
  // The largest kept buffer (empty, with its capacity), or an empty one.
  ReplyBuffer take();
  // Keeps a malloc'd buffer of `capacity` bytes, or frees it when the bound
  // is reached.
  void give(uint8_t* data, size_t capacity);
  void clear();

 private:
  const size_t count_;
  const size_t bytes_;
  std::mutex mu_;
  std::vector<ReplyBuffer> kept_;
  size_t kept_bytes_ = 0;
};

}  // namespace tallix::platform

#endif
