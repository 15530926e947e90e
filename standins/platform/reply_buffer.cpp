#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "tallix_platform/xport_service.h"

namespace tallix::platform {

ReplyBuffer::~ReplyBuffer() { let_go(); }

void ReplyBuffer::let_go() noexcept {
  if (owned_)
    std::free(data_);
  else if (lease_ != nullptr)
    lease_->end();
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  owned_ = true;
  lease_ = nullptr;
}

ReplyBuffer::ReplyBuffer(ReplyBuffer&& other) noexcept
    : data_(other.data_),
      size_(other.size_),
      capacity_(other.capacity_),
      owned_(other.owned_),
      lease_(other.lease_) {
  other.data_ = nullptr;
  other.size_ = 0;
  other.capacity_ = 0;
  other.owned_ = true;
  other.lease_ = nullptr;
}

ReplyBuffer& ReplyBuffer::operator=(ReplyBuffer&& other) noexcept {
  if (this != &other) {
    let_go();
    data_ = other.data_;
    size_ = other.size_;
    capacity_ = other.capacity_;
    owned_ = other.owned_;
    lease_ = other.lease_;
    other.data_ = nullptr;
    other.size_ = 0;
    other.capacity_ = 0;
    other.owned_ = true;
    other.lease_ = nullptr;
  }
  return *this;
}

ReplyBuffer ReplyBuffer::over(uint8_t* storage, size_t capacity) {
  ReplyBuffer b;
  if (storage == nullptr) return b;
  b.data_ = storage;
  b.capacity_ = capacity;
  b.owned_ = false;
  return b;
}

ReplyBuffer ReplyBuffer::lent(const uint8_t* data, size_t size, ReplyLease* lease) {
  ReplyBuffer b;
  // The bytes are only read through it: a writer asking for room gets a
  // buffer of its own (capacity 0), and the lease ends then.
  b.data_ = const_cast<uint8_t*>(data);
  b.size_ = size;
  b.owned_ = false;
  b.lease_ = lease;
  return b;
}

// A buffer that already holds `size` bytes is filled where it lies (a
// buffer kept from an earlier reply, or lent storage); otherwise a new one
// of that size.
uint8_t* ReplyBuffer::fresh(size_t size) {
  if (data_ != nullptr && size <= capacity_) {
    size_ = size;
    return data_;
  }
  auto* p = static_cast<uint8_t*>(std::malloc(size == 0 ? 1 : size));
  if (p == nullptr) return nullptr;
  let_go();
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

uint8_t* ReplyBuffer::resize_for_overwrite(size_t size) {
  uint8_t* p = fresh(size);
  // Storage written over (a shared region) was last read by the peer's CPU.
  // A writer filling it field by field would wait on each cache line coming
  // over with its old bytes; one streaming fill first takes the lines over
  // whole, and the writer's stores then hit this CPU's cache (for a 548 KB
  // reply with client and daemon on different CPUs, about 470 us a get
  // without it against 415 us with it; about 8 us more on one CPU). Below
  // a quarter of a megabyte it does not pay (110 KB: 112 us with it, 109 us
  // without, and a few percent more on one CPU), so smaller replies are
  // written over as they lie.
  constexpr size_t kFillFrom = size_t{256} << 10;
  if (p != nullptr && !owned_ && lease_ == nullptr && size >= kFillFrom) std::memset(p, 0, size);
  return p;
}

uint8_t* ReplyBuffer::extend(size_t more) {
  if (more > SIZE_MAX - size_) return nullptr;
  const size_t size = size_ + more;
  if (size > capacity_ || data_ == nullptr) {
    // Doubling, so that a reply of many parts is copied O(1) times over.
    size_t cap = capacity_ > SIZE_MAX / 2 ? SIZE_MAX : 2 * capacity_;
    if (cap < size) cap = size;
    if (owned_) {
      auto* p = static_cast<uint8_t*>(std::realloc(data_, cap == 0 ? 1 : cap));
      if (p == nullptr) return nullptr;
      data_ = p;
    } else {
      // Out of lent room: what was written moves to a buffer of its own.
      auto* p = static_cast<uint8_t*>(std::malloc(cap == 0 ? 1 : cap));
      if (p == nullptr) return nullptr;
      const size_t had = size_;
      if (had != 0 && data_ != nullptr) std::memcpy(p, data_, had);
      let_go();
      data_ = p;
      size_ = had;
    }
    capacity_ = cap;
  }
  const size_t old = size_;
  size_ = size;
  return data_ + old;
}

bool ReplyBuffer::assign(const void* data, size_t size) {
  // The copy overwrites every byte, so the buffer is not zero-filled first.
  // Lent bytes stay where they are until copied (their lease ends after).
  ReplyBuffer copy;
  const bool elsewhere = size > capacity_ && !owned_;
  ReplyBuffer& to = elsewhere ? copy : *this;
  uint8_t* p = to.fresh(size);
  if (p == nullptr) return false;
  // memmove: the bytes may be this buffer's own.
  if (size != 0) std::memmove(p, data, size);
  if (elsewhere) *this = std::move(copy);
  return true;
}

void ReplyBuffer::truncate(size_t size) {
  if (size < size_) size_ = size;
}

uint8_t* ReplyBuffer::release(size_t* capacity, ReplyLease** lease) {
  uint8_t* p = data_;
  if (capacity != nullptr) *capacity = owned_ ? capacity_ : 0;
  if (lease != nullptr) *lease = lease_;
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
  owned_ = true;
  lease_ = nullptr;
  return p;
}

void ReplyBuffer::adopt(uint8_t* data, size_t capacity) {
  let_go();
  data_ = data;
  size_ = 0;
  capacity_ = data != nullptr ? capacity : 0;
}

}  // namespace tallix::platform
