#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

ReplyBuffer::~ReplyBuffer() { std::free(data_); }

ReplyBuffer::ReplyBuffer(ReplyBuffer&& other) noexcept
    : data_(other.data_), size_(other.size_), capacity_(other.capacity_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
}

ReplyBuffer& ReplyBuffer::operator=(ReplyBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
  }
  return *this;
}

// A buffer that already holds `size` bytes is filled where it lies (a
// buffer kept from an earlier reply); otherwise a new one of that size.
uint8_t* ReplyBuffer::fresh(size_t size) {
  if (data_ != nullptr && size <= capacity_) {
    size_ = size;
    return data_;
  }
  auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) return nullptr;
  std::free(data_);
  data_ = p;
  size_ = size;
  capacity_ = size;
  return p;
}

uint8_t* ReplyBuffer::resize(size_t size) {
  uint8_t* p = fresh(size);
  if (p == nullptr) return nullptr;
  std::memset(p, 0, size);
  return p;
}

uint8_t* ReplyBuffer::resize_for_overwrite(size_t size) { return fresh(size); }

uint8_t* ReplyBuffer::extend(size_t more) {
  if (more > SIZE_MAX - size_) return nullptr;
  const size_t size = size_ + more;
  if (size > capacity_ || data_ == nullptr) {
    // Doubling, so that a reply of many parts is copied O(1) times over.
    size_t cap = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_;
    if (cap < size) cap = size;
    auto* p = static_cast<uint8_t*>(std::realloc(data_, cap == 0 ? 1 : cap));
    if (p == nullptr) return nullptr;
    data_ = p;
    capacity_ = cap;
  }
  const size_t old = size_;
  size_ = size;
  return data_ + old;
}

bool ReplyBuffer::assign(const void* data, size_t size) {
  // The copy overwrites every byte, so the buffer is not zero-filled first.
  uint8_t* p = fresh(size);
  if (p == nullptr) return false;
  // memmove: the bytes may be this buffer's own.
  if (size != 0) std::memmove(p, data, size);
  return true;
}

void ReplyBuffer::truncate(size_t size) {
  if (size < size_) size_ = size;
}

uint8_t* ReplyBuffer::release(size_t* capacity) {
  uint8_t* p = data_;
  if (capacity != nullptr) *capacity = capacity_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  return p;
}

void ReplyBuffer::adopt(uint8_t* data, size_t capacity) {
  std::free(data_);
  data_ = data;
  size_ = 0;
  capacity_ = data != nullptr ? capacity : 0;
}

}  // namespace tallix::platform
