#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

ReplyBuffer::~ReplyBuffer() { std::free(data_); }

ReplyBuffer::ReplyBuffer(ReplyBuffer&& other) noexcept : data_(other.data_), size_(other.size_) {
  other.data_ = nullptr;
  other.size_ = 0;
}

ReplyBuffer& ReplyBuffer::operator=(ReplyBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = other.data_;
    size_ = other.size_;
    other.data_ = nullptr;
    other.size_ = 0;
  }
  return *this;
}

uint8_t* ReplyBuffer::resize(size_t size) {
  auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) return nullptr;
  std::memset(p, 0, size);
  std::free(data_);
  data_ = p;
  size_ = size;
  return p;
}

uint8_t* ReplyBuffer::resize_for_overwrite(size_t size) {
  auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) return nullptr;
  std::free(data_);
  data_ = p;
  size_ = size;
  return p;
}

uint8_t* ReplyBuffer::extend(size_t more) {
  if (more > SIZE_MAX - size_) return nullptr;
  const size_t size = size_ + more;
  auto* p = static_cast<uint8_t*>(std::realloc(data_, size == 0 ? 1 : size));
  if (p == nullptr) return nullptr;
  data_ = p;
  const size_t old = size_;
  size_ = size;
  return p + old;
}

bool ReplyBuffer::assign(const void* data, size_t size) {
  // The copy overwrites every byte, so the buffer is not zero-filled first.
  auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) return false;
  if (size != 0) std::memcpy(p, data, size);
  std::free(data_);
  data_ = p;
  size_ = size;
  return true;
}

void ReplyBuffer::truncate(size_t size) {
  if (size < size_) size_ = size;
}

uint8_t* ReplyBuffer::release() {
  uint8_t* p = data_;
  data_ = nullptr;
  size_ = 0;
  return p;
}

}  // namespace tallix::platform
