// Memory floors: what copying and allocating the bytes of an exchange costs
// by itself, with nothing else in the way.
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "suite.h"

namespace tallix::bench {

namespace {

// Source bytes for every copy: as large as the largest reply.
const uint8_t* source_bytes() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(counter_reply_len(kChassisPorts));
    for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i * 131u + 7u);
    return b;
  }();
  return bytes.data();
}

void bench_memcpy(benchmark::State& state, size_t bytes) {
  const uint8_t* src = source_bytes();
  std::vector<uint8_t> dst(bytes);
  for (auto _ : state) {
    std::memcpy(dst.data(), src, bytes);
    benchmark::DoNotOptimize(dst.data());
    benchmark::ClobberMemory();
  }
}

// One copy of `bytes` from `src_off` bytes into a page to `dst_off` bytes
// into another: where a reply lies in the region (64 bytes in) against
// where a heap block starts (at a page, or 16 bytes in, as glibc's own
// mappings give). A destination 1 to 31 bytes past the source modulo the
// page is where the CPU's string copy slows down.
void bench_memcpy_placed(benchmark::State& state, size_t bytes, size_t src_off, size_t dst_off) {
  constexpr size_t kPage = 4096;
  const size_t room = (bytes + 2 * kPage) / kPage * kPage;
  auto* a = static_cast<uint8_t*>(std::aligned_alloc(kPage, room));
  auto* b = static_cast<uint8_t*>(std::aligned_alloc(kPage, room));
  if (a == nullptr || b == nullptr) {
    std::free(a);
    std::free(b);
    state.SkipWithError("no memory");
    return;
  }
  std::memcpy(a + src_off, source_bytes(), bytes);
  std::memset(b, 0, room);
  for (auto _ : state) {
    std::memcpy(b + dst_off, a + src_off, bytes);
    benchmark::DoNotOptimize(b);
    benchmark::ClobberMemory();
  }
  std::free(a);
  std::free(b);
}

void bench_malloc_free(benchmark::State& state, size_t bytes) {
  for (auto _ : state) {
    void* p = std::malloc(bytes);
    benchmark::DoNotOptimize(p);
    std::free(p);
  }
}

// The copies and allocations an exchange cannot avoid, in the order it makes
// them: the request buffer (allocated and freed), the reply copied out of
// the transport, and the reply copied once more into the caller's result.
void bench_copies(benchmark::State& state, size_t request, size_t reply, size_t list) {
  const uint8_t* src = source_bytes();
  for (auto _ : state) {
    void* req = std::malloc(request);
    benchmark::DoNotOptimize(req);
    std::free(req);
    auto* copy = static_cast<uint8_t*>(std::malloc(reply));
    std::memcpy(copy, src, reply);
    benchmark::DoNotOptimize(copy);
    if (list != 0) {
      auto* out = static_cast<uint8_t*>(std::malloc(list));
      std::memcpy(out, copy + (reply - list), list);
      benchmark::DoNotOptimize(out);
      benchmark::ClobberMemory();
      std::free(copy);
      std::free(out);
    } else {
      benchmark::ClobberMemory();
      std::free(copy);
    }
  }
}

}  // namespace

void register_floor_memory() {
  for (size_t n : kIntfCounts) {
    const size_t reply = counter_reply_len(n);
    add("floor/memcpy/" + std::to_string(reply), [reply](benchmark::State& s) { bench_memcpy(s, reply); });
    add("floor/malloc_free/" + std::to_string(reply),
        [reply](benchmark::State& s) { bench_malloc_free(s, reply); });
    const size_t request = counter_request_len(n);
    const size_t list = counter_list_len(n);
    add(copies_name(request, reply, list),
        [=](benchmark::State& s) { bench_copies(s, request, reply, list); });
  }
  // A 200-interface reply copied out of the region, from its start (where
  // replies once lay) and from 64 bytes in (where they lie), to a block at
  // a page or 16 bytes into one.
  const size_t reply200 = counter_reply_len(200);
  for (auto [src_off, dst_off] : {std::pair<size_t, size_t>{0, 16}, {64, 16}, {0, 0}, {64, 0}})
    add("floor/memcpy_placed/" + std::to_string(reply200) + "/" + std::to_string(src_off) + "/" +
            std::to_string(dst_off),
        [=](benchmark::State& s) { bench_memcpy_placed(s, reply200, src_off, dst_off); });
  const size_t clear_req = counter_request_len(200);
  add(copies_name(clear_req, kClearReplyBytes, 0),
      [=](benchmark::State& s) { bench_copies(s, clear_req, kClearReplyBytes, 0); });
  const size_t rate_req = set_rate_request_len(200);
  add(copies_name(rate_req, kSetRateReplyBytes, 0),
      [=](benchmark::State& s) { bench_copies(s, rate_req, kSetRateReplyBytes, 0); });
}

}  // namespace tallix::bench
