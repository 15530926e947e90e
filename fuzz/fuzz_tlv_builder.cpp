// The TLV builder on arbitrary lists and descriptors: a run of operations
// (start a message, keep it, append a block) decoded from the fuzzer's
// bytes. Whatever the counts, kinds and types, the message never grows past
// 0x7FFFF bytes, a refused block leaves the message as it was, an accepted
// one adds exactly 16 + N*P bytes and one block, and nothing outside the
// list's own entries is read.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tallix/tallix.h"
#include "wire/be.h"

namespace {

struct Reader {
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n == 0 ? 0 : (--n, *p++); }
  uint16_t u16() { return static_cast<uint16_t>((u8() << 8) | u8()); }
  uint32_t u32() { return (uint32_t{u16()} << 16) | u16(); }
};

uint32_t msg_len() { return tallix::wire::load_u32(tallix_stats_msg_buf); }
uint32_t block_count() { return tallix::wire::load_u32(tallix_stats_msg_buf + 4); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, size};
  StatsTlvMsgHeader* msg = nullptr;
  tallix_init_tlv_msg(&msg);
  if (msg == nullptr || msg_len() != 8 || block_count() != 0) __builtin_trap();
  if (tallix_get_tlv_size(nullptr) != 0) __builtin_trap();

  for (int op = 0; op < 40 && in.n != 0; ++op) {
    const uint8_t what = in.u8();
    if (what < 0x10) {  // start a new message over whatever was there
      StatsTlvMsgHeader* fresh = nullptr;
      tallix_init_tlv_msg(&fresh);
      if (fresh != msg || msg_len() != 8 || block_count() != 0) __builtin_trap();
      continue;
    }
    if (what < 0x20) {  // a message under way is left alone
      const uint32_t len = msg_len(), blocks = block_count();
      tallix_init_tlv_msg(&msg);
      if (msg_len() != len || block_count() != blocks) __builtin_trap();
      continue;
    }
    LifCntrsDesc desc{};
    desc.id = in.u32();
    desc.aux_a = in.u8();
    desc.cntr_kind = static_cast<uint8_t>(in.u8() % 5);  // 3 and 4 are refused
    desc.aux_b = in.u8();
    (void)tallix_lif_cntrs_get_tlv_type(&desc, in.u32());

    // N entries from a short template; a claimed count far beyond the
    // entries that exist must be refused before any of them is read.
    const bool huge = (what & 0x0F) == 0x0F;
    uint32_t count = in.u16() % 2048;
    const unsigned tmpl = in.u8() % 8 + 1;
    std::vector<uint8_t> types(tmpl);
    for (auto& t : types) t = in.u8() % 12;  // 8 and up are skipped
    const size_t held = huge ? 1 : count;
    auto* list = static_cast<LifCntrList*>(std::calloc(1, sizeof(LifCntrList) + held * sizeof(LifCntrEntry)));
    if (list == nullptr) return 0;
    for (size_t i = 0; i < held; ++i) {
      list->entry[i].tlv_type = types[i % tmpl];
      std::memset(list->entry[i].value, static_cast<int>(i), sizeof list->entry[i].value);
    }
    list->count = huge ? 0xFFFFFFF0u - in.u8() : count;

    const uint32_t len = msg_len(), blocks = block_count();
    const uint32_t tlv_size = tallix_get_tlv_size(list);
    const uint32_t rc =
        tallix_build_and_add_tlv_to_msg(list, &desc, (what & 0x40) && (what & 0x80) ? nullptr : msg);
    std::free(list);
    if (msg_len() > 0x7FFFF) __builtin_trap();
    const bool accepted = msg_len() != len;
    if (accepted) {
      if (huge || desc.cntr_kind > 2 || msg_len() != len + 12 + uint64_t{tlv_size} ||
          block_count() != blocks + 1)
        __builtin_trap();
    } else if (block_count() != blocks || (rc != TALLIX_E_INVALID && rc != TALLIX_E_MSG_FULL)) {
      __builtin_trap();
    }
  }
  return 0;
}
