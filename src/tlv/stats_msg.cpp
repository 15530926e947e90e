// The TLV statistics message: one message at a time, built in place in the
// static 512 KiB buffer. Blocks of logical-interface counters follow the
// 8-byte header without gaps; each block is a 12-byte header and an aligned
// TLV array in the TLV library's format.
//
// Message header (big-endian): msg_len (header included) | block_count
// Block header (big-endian):   block_len | id | aux_a | cntr_kind | aux_b | 0
//
// The only message this library hands out is the buffer itself, so a message
// pointer anywhere else is refused: nothing outside the buffer is written.
#include "support/public_api.h"

#include <cstdio>
#include <cstring>

#include "tallix/platform.h"
#include "wire/be.h"

using namespace tallix;

namespace {

constexpr uint32_t kBufferLen = sizeof tallix_stats_msg_buf;  // 0x80000
constexpr uint64_t kMaxMsgLen = kBufferLen - 1;  // 0x7FFFF, inclusive
constexpr uint32_t kMsgHeaderLen = 8;
constexpr uint32_t kBlockHeaderLen = 12;
constexpr uint32_t kArrayHeaderRoom = 4;  // the TLV library's own bytes in an array
constexpr uint32_t kValueLen = sizeof(LifCntrEntry{}.value);  // 16

// The room a TLV array for `count` counters takes, in 64 bits.
uint64_t array_room(uint32_t count) {
  return kArrayHeaderRoom + uint64_t{tlv_padded_size(kValueLen)} * count;
}

}  // namespace

extern "C" {

uint8_t tallix_stats_msg_buf[0x80000];

void tallix_init_tlv_msg(StatsTlvMsgHeader** msgp) {
  if (msgp == nullptr || *msgp != nullptr) return;  // a message is under way: it goes on growing
  std::memset(tallix_stats_msg_buf, 0, sizeof tallix_stats_msg_buf);
  wire::store_u32(tallix_stats_msg_buf + 0, kMsgHeaderLen);
  wire::store_u32(tallix_stats_msg_buf + 4, 0);
  *msgp = reinterpret_cast<StatsTlvMsgHeader*>(tallix_stats_msg_buf);
}

uint32_t tallix_get_tlv_size(const LifCntrList* list) {
  if (list == nullptr) return 0;
  const uint64_t room = array_room(list->count);
  return room > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(room);
}

uint32_t tallix_build_and_add_tlv_to_msg(const LifCntrList* list, const LifCntrsDesc* desc,
                                         StatsTlvMsgHeader* msg) {
  if (list == nullptr || msg == nullptr || desc == nullptr || desc->cntr_kind > 2) return TALLIX_E_INVALID;
  uint8_t* const buf = tallix_stats_msg_buf;
  if (reinterpret_cast<uint8_t*>(msg) != buf) return TALLIX_E_INVALID;
  const uint32_t msg_len = wire::load_u32(buf + 0);
  const uint32_t block_count = wire::load_u32(buf + 4);
  if (msg_len < kMsgHeaderLen || msg_len > kBufferLen) return TALLIX_E_INVALID;

  // 16 + N*P in 64 bits: a count that would pass the buffer, or wrap a 32-bit
  // sum, is refused like any block that does not fit.
  const uint64_t room = array_room(list->count);
  const uint64_t block_len = kBlockHeaderLen + room;
  if (block_len > kMaxMsgLen || msg_len + block_len > kMaxMsgLen) return TALLIX_E_MSG_FULL;

  uint8_t* const block = buf + msg_len;
  wire::store_u32(block + 0, static_cast<uint32_t>(block_len));
  wire::store_u32(block + 4, desc->id);
  block[8] = desc->aux_a;
  block[9] = desc->cntr_kind;
  block[10] = desc->aux_b;

  const uint32_t max_type = tallix_cntr_type_max[desc->cntr_kind];
  uint32_t result = 0;
  const uint32_t count = list->count;  // the size of the room was computed from it
  for (uint32_t i = 0; i < count; ++i) {
    const LifCntrEntry& e = list->entry[i];
    if (e.tlv_type >= max_type) {
      std::printf("%s() Error tlv type %d\n", "tallix_build_tlv_msg", e.tlv_type);
      continue;  // its room in the array stays unused
    }
    const uint32_t rc = tlv_padded_append(block + kBlockHeaderLen, static_cast<uint32_t>(room), e.tlv_type,
                                          kValueLen, e.value, 1);
    if (rc != 0) {
      std::printf("Error adding tlv type: error 0x%08x", rc);
      result = rc;
      break;
    }
  }

  // The block stays with its full length, also when entries were skipped or
  // an append failed part-way.
  wire::store_u32(buf + 0, static_cast<uint32_t>(msg_len + block_len));
  wire::store_u32(buf + 4, block_count + 1);
  return result;
}

}  // extern "C"
