// The stand-in partition capability service: one current partition whose
// capability table is set by a test or the simulated switch.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "tallix/platform.h"
#include "tallix_platform/partition.h"

namespace tallix::platform {

namespace {

struct Partition {
  std::mutex mu;
  std::vector<uint32_t> caps;
  bool fail = false;
  unsigned calls = 0;
};

Partition& current() {
  static Partition* p = new Partition();  // lives as long as the process
  return *p;
}

// Blob layout: host-order u32 count, then count u32 capability types.
void* make_blob(const std::vector<uint32_t>& caps) {
  const size_t words = caps.size() + 1;
  auto* blob = static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
  if (blob == nullptr) return nullptr;
  blob[0] = static_cast<uint32_t>(caps.size());
  if (!caps.empty()) std::memcpy(blob + 1, caps.data(), caps.size() * sizeof(uint32_t));
  return blob;
}

}  // namespace

void partition_set_caps(std::vector<uint32_t> caps) {
  Partition& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  p.caps = std::move(caps);
}

std::vector<uint32_t> partition_caps() {
  Partition& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.caps;
}

void partition_fail_caps_get(bool fail) {
  Partition& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  p.fail = fail;
}

unsigned partition_caps_get_calls() {
  Partition& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  return p.calls;
}

void partition_reset() {
  Partition& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  p.caps.clear();
  p.fail = false;
  p.calls = 0;
}

}  // namespace tallix::platform

using tallix::platform::current;

extern "C" {

void* sysctx_partition_get(void) { return &current(); }

int partition_caps_get(void* partition, void** blob) {
  if (blob == nullptr) return -1;
  if (partition != &current()) return -1;  // no such partition
  auto& p = current();
  std::lock_guard<std::mutex> lock(p.mu);
  ++p.calls;
  *blob = tallix::platform::make_blob(p.caps);
  if (*blob == nullptr) return -1;
  return p.fail ? -1 : 0;
}

int partition_cap_find(const void* blob, uint32_t cap_type, uint32_t /*a*/, uint32_t /*b*/) {
  if (blob == nullptr) return -1;
  const auto* words = static_cast<const uint32_t*>(blob);
  for (uint32_t i = 0; i < words[0]; ++i)
    if (words[1 + i] == cap_type) return 0;
  return -1;
}

}  // extern "C"
