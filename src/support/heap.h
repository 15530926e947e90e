// Owning holder for a malloc'd buffer.
//
// The library takes heap memory from malloc/free only (so a test can fail any
// allocation), and this holder frees it on every path that does not hand the
// buffer out with release().
#ifndef TALLIX_SUPPORT_HEAP_H
#define TALLIX_SUPPORT_HEAP_H

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tallix {

class HeapBuffer {
 public:
  HeapBuffer() = default;
  // Allocates `size` bytes (zero-filled when `zero` is set); check with ok().
  explicit HeapBuffer(size_t size, bool zero = false)
      : data_(static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size))) {
    if (data_ != nullptr && zero) std::memset(data_, 0, size);
  }
  ~HeapBuffer() { std::free(data_); }

  HeapBuffer(const HeapBuffer&) = delete;
  HeapBuffer& operator=(const HeapBuffer&) = delete;
  HeapBuffer(HeapBuffer&& other) noexcept : data_(other.data_) { other.data_ = nullptr; }
  HeapBuffer& operator=(HeapBuffer&& other) noexcept {
    if (this != &other) {
      std::free(data_);
      data_ = other.data_;
      other.data_ = nullptr;
    }
    return *this;
  }

  bool ok() const { return data_ != nullptr; }
  uint8_t* get() const { return data_; }
  // Hands the buffer to the caller, who frees it.
  uint8_t* release() {
    uint8_t* p = data_;
    data_ = nullptr;
    return p;
  }

 private:
  uint8_t* data_ = nullptr;
};

}  // namespace tallix

#endif
