// The TLV statistics message: started with tallix_init_tlv_msg (which
// clears the whole 512 KiB buffer) and built to full with blocks of 8
// counters until the builder answers TALLIX_E_MSG_FULL; beside the floor of
// clearing the buffer and copying the message's bytes once.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "results.h"
#include "suite.h"
#include "tallix/constants.h"
#include "tallix/tlv.h"
#include "wire/be.h"

namespace tallix::bench {

namespace {

constexpr uint32_t kEntriesPerBlock = 8;

// A block's counters: TLV types 0 to 7, 16-byte values.
struct Block {
  Block()
      : list(static_cast<LifCntrList*>(
            std::calloc(1, sizeof(LifCntrList) + kEntriesPerBlock * sizeof(LifCntrEntry)))) {
    list->count = kEntriesPerBlock;
    for (uint32_t i = 0; i < kEntriesPerBlock; ++i) {
      list->entry[i].tlv_type = static_cast<uint16_t>(i);
      for (uint8_t b = 0; b < 16; ++b) list->entry[i].value[b] = static_cast<uint8_t>(i * 16 + b);
    }
  }
  ~Block() { std::free(list); }
  LifCntrList* list;
};

// Builds one full message; returns its length, or 0 when a block failed.
uint32_t build_full(const Block& block, uint32_t* blocks) {
  StatsTlvMsgHeader* msg = nullptr;
  tallix_init_tlv_msg(&msg);
  LifCntrsDesc desc{1, 0, 0, 0};
  uint32_t n = 0;
  for (;; ++n) {
    desc.id = n;
    const uint32_t rc = tallix_build_and_add_tlv_to_msg(block.list, &desc, msg);
    if (rc == TALLIX_E_MSG_FULL) break;
    if (rc != 0) return 0;
  }
  *blocks = n;
  return wire::load_u32(reinterpret_cast<const uint8_t*>(msg));
}

void bench_full(benchmark::State& state) {
  Block block;
  uint32_t blocks = 0;
  for (auto _ : state) {
    if (build_full(block, &blocks) == 0) {
      state.SkipWithError("a block could not be appended");
      break;
    }
    benchmark::ClobberMemory();
  }
}

void bench_init(benchmark::State& state) {
  for (auto _ : state) {
    StatsTlvMsgHeader* msg = nullptr;
    tallix_init_tlv_msg(&msg);
    benchmark::DoNotOptimize(msg);
    benchmark::ClobberMemory();
  }
}

// The floor of a full message: clear the buffer, copy the message's bytes.
void bench_full_floor(benchmark::State& state) {
  Block block;
  uint32_t blocks = 0;
  const uint32_t len = build_full(block, &blocks);
  if (len == 0) {
    state.SkipWithError("a block could not be appended");
    return;
  }
  note("TLV message: " + std::to_string(blocks) + " blocks of 8 counters fill it to " + std::to_string(len) +
       " bytes");
  static std::vector<uint8_t> buffer(kTlvBufferBytes), source(kTlvBufferBytes, 0x5A);
  for (auto _ : state) {
    std::memset(buffer.data(), 0, kTlvBufferBytes);
    benchmark::ClobberMemory();
    std::memcpy(buffer.data(), source.data(), len);
    benchmark::ClobberMemory();
  }
}

void bench_memset(benchmark::State& state) {
  static std::vector<uint8_t> buffer(kTlvBufferBytes);
  for (auto _ : state) {
    std::memset(buffer.data(), 0, kTlvBufferBytes);
    benchmark::ClobberMemory();
  }
}

}  // namespace

void register_ops_tlv() {
  add("ours/tlv_full", bench_full);
  add("floor/tlv_full", bench_full_floor);
  add("ours/tlv_init", bench_init);
  add("floor/memset_512k", bench_memset);
}

}  // namespace tallix::bench
