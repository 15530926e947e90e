#include "alloc_fail.h"

#include <dlfcn.h>
#include <link.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace tallix::test::alloc {

namespace {

using MallocFn = void* (*)(size_t);
using CallocFn = void* (*)(size_t, size_t);
using ReallocFn = void* (*)(void*, size_t);
using FreeFn = void (*)(void*);

MallocFn real_malloc = nullptr;
CallocFn real_calloc = nullptr;
ReallocFn real_realloc = nullptr;
FreeFn real_free = nullptr;
std::atomic<bool> resolving{false};

// dlsym may allocate while it looks the real functions up; a small static
// arena serves those few early calls (they are never freed back to it).
alignas(16) unsigned char early_arena[4096];
size_t early_used = 0;

void resolve() {
  if (real_free != nullptr) return;
  resolving = true;
  real_malloc = reinterpret_cast<MallocFn>(dlsym(RTLD_NEXT, "malloc"));
  real_calloc = reinterpret_cast<CallocFn>(dlsym(RTLD_NEXT, "calloc"));
  real_realloc = reinterpret_cast<ReallocFn>(dlsym(RTLD_NEXT, "realloc"));
  real_free = reinterpret_cast<FreeFn>(dlsym(RTLD_NEXT, "free"));
  resolving = false;
}

// dlsym itself asked while the real functions are being looked up.
void* early_alloc(size_t size) {
  size_t want = (size + 15) & ~size_t{15};
  if (want > sizeof early_arena - early_used) return nullptr;
  void* p = early_arena + early_used;
  early_used += want;
  return p;
}

bool in_early_arena(void* p) {
  auto* c = static_cast<unsigned char*>(p);
  return c >= early_arena && c < early_arena + sizeof early_arena;
}

// A lock that calls nothing: the allocation functions run while sanitizer
// runtimes are still starting, before pthread_mutex_lock may be called.
class SpinLock {
 public:
  void lock() {
    while (flag_.test_and_set(std::memory_order_acquire)) {
    }
  }
  void unlock() { flag_.clear(std::memory_order_release); }

 private:
  std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
};

struct Guard {
  explicit Guard(SpinLock& l) : l_(l) { l_.lock(); }
  ~Guard() { l_.unlock(); }
  SpinLock& l_;
};

// Set once the program's own constructors run: by then every library is
// loaded and every runtime started, and looking libtallix.so up is safe.
std::atomic<bool> started{false};
[[maybe_unused]] const bool kStarted = [] {
  started = true;
  return true;
}();

// ---- where libtallix.so's code lies ------------------------------------------
struct Range {
  uintptr_t lo = 0, hi = 0;
};
constexpr int kMaxRanges = 8;
Range ranges[kMaxRanges];
std::atomic<int> range_count{-1};  // -1: not looked up yet
SpinLock range_mu;

int find_library(struct dl_phdr_info* info, size_t, void*) {
  const char* name = info->dlpi_name;
  if (name == nullptr) return 0;
  const char* base = std::strrchr(name, '/');
  base = base != nullptr ? base + 1 : name;
  if (std::strncmp(base, "libtallix.so", 12) != 0) return 0;  // not libtallix_platform.so
  int n = 0;
  for (int i = 0; i < info->dlpi_phnum && n < kMaxRanges; ++i) {
    const ElfW(Phdr)& ph = info->dlpi_phdr[i];
    if (ph.p_type != PT_LOAD || (ph.p_flags & PF_X) == 0) continue;
    ranges[n].lo = info->dlpi_addr + ph.p_vaddr;
    ranges[n].hi = ranges[n].lo + ph.p_memsz;
    ++n;
  }
  range_count.store(n, std::memory_order_release);
  return 1;
}

bool from_library(void* ret) {
  if (!started.load(std::memory_order_relaxed)) return false;
  int n = range_count.load(std::memory_order_acquire);
  if (n < 0) {
    Guard lock(range_mu);
    if (range_count.load() < 0) {
      dl_iterate_phdr(find_library, nullptr);
      // libtallix.so is a link-time dependency of the test program, so it is
      // loaded before main; not finding it means "none of these calls".
      if (range_count.load() < 0) range_count.store(0);
    }
    n = range_count.load();
  }
  auto a = reinterpret_cast<uintptr_t>(ret);
  for (int i = 0; i < n; ++i)
    if (a >= ranges[i].lo && a < ranges[i].hi) return true;
  return false;
}

// ---- counting and failing ---------------------------------------------------
std::atomic<unsigned> armed_at{0};
std::atomic<unsigned> counted{0};
std::atomic<bool> did_fire{false};
std::atomic<bool> counting{false};

// Open-addressing set of the blocks the library holds.
constexpr size_t kSlots = 1 << 14;
void* live[kSlots];
size_t live_n = 0;
SpinLock live_mu;

size_t slot_of(void* p) { return (reinterpret_cast<uintptr_t>(p) >> 4) * 0x9E3779B97F4A7C15ull % kSlots; }

void remember(void* p) {
  Guard lock(live_mu);
  for (size_t i = slot_of(p), k = 0; k < kSlots; ++k, i = (i + 1) % kSlots) {
    if (live[i] == nullptr || live[i] == reinterpret_cast<void*>(1)) {
      live[i] = p;
      ++live_n;
      return;
    }
  }
}

void forget(void* p) {
  Guard lock(live_mu);
  if (live_n == 0) return;
  for (size_t i = slot_of(p), k = 0; k < kSlots; ++k, i = (i + 1) % kSlots) {
    if (live[i] == nullptr) return;
    if (live[i] == p) {
      live[i] = reinterpret_cast<void*>(1);  // tombstone
      --live_n;
      return;
    }
  }
}

// True when this library call must fail.
bool library_call_fails(void* ret) {
  if (!counting.load(std::memory_order_relaxed) || !from_library(ret)) return false;
  unsigned n = counted.fetch_add(1) + 1;
  if (n == armed_at.load()) {
    did_fire = true;
    return true;
  }
  return false;
}

}  // namespace

void arm(unsigned n) {
  counted = 0;
  did_fire = false;
  armed_at = n;
  counting = true;
}

void disarm() {
  armed_at = 0;
  counting = false;
}

unsigned calls() { return counted.load(); }
bool fired() { return did_fire.load(); }
size_t live_blocks() {
  Guard lock(live_mu);
  return live_n;
}
bool library_found() {
  from_library(nullptr);
  return range_count.load() > 0;
}

}  // namespace tallix::test::alloc

using namespace tallix::test::alloc;

extern "C" {

void* malloc(size_t size) {
  if (resolving) return early_alloc(size);
  resolve();
  void* ret = __builtin_return_address(0);
  if (library_call_fails(ret)) return nullptr;
  void* p = real_malloc(size);
  if (p != nullptr && from_library(ret)) remember(p);
  return p;
}

void* calloc(size_t n, size_t size) {
  if (resolving) return early_alloc(n * size);  // zero: the arena is never reused
  resolve();
  void* ret = __builtin_return_address(0);
  if (library_call_fails(ret)) return nullptr;
  void* p = real_calloc(n, size);
  if (p != nullptr && from_library(ret)) remember(p);
  return p;
}

void* realloc(void* old, size_t size) {
  if (resolving) return nullptr;
  resolve();
  void* ret = __builtin_return_address(0);
  if (library_call_fails(ret)) return nullptr;
  void* p = real_realloc(old, size);
  if (p != nullptr) {
    if (old != nullptr) forget(old);
    if (from_library(ret)) remember(p);
  }
  return p;
}

void free(void* p) {
  if (p == nullptr || in_early_arena(p)) return;
  resolve();
  forget(p);
  real_free(p);
}

}  // extern "C"
