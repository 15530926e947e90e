/*
 * Pools reply storage: give adopts a block into the list while both limits hold, take moves the
 * roomiest one out, and a single mutex guards the list together with its byte total.
 */
#include "spare_replies.h"

#include <algorithm>
#include <cstdlib>

namespace tallix::platform {

ReplyBuffer SpareReplies::take() {
  std::lock_guard<std::mutex> lock(mu_);
  if (kept_.empty()) return ReplyBuffer();
  auto largest = std::max_element(kept_.begin(), kept_.end(), [](const ReplyBuffer& a, const ReplyBuffer& b) {
    return a.capacity() < b.capacity();
  });
  ReplyBuffer b = std::move(*largest);
  kept_.erase(largest);
  kept_bytes_ -= b.capacity();
  return b;
}

void SpareReplies::give(uint8_t* data, size_t capacity) {
  if (data == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // kept_bytes_ stays at or below bytes_, so this subtraction cannot wrap.
    if (kept_.size() < count_ && capacity <= bytes_ - kept_bytes_) {
      kept_.emplace_back();
      kept_.back().adopt(data, capacity);
      kept_bytes_ += capacity;
      return;
    }
  }
  std::free(data);
}

void SpareReplies::clear() {
  std::lock_guard<std::mutex> lock(mu_);
  kept_.clear();
  kept_bytes_ = 0;
}

}  // namespace tallix::platform
