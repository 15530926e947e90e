/** @file
 * libtallix TLV statistics message builder: one message at a time, built in
 * place in the static 512 KiB buffer ::tallix_stats_msg_buf. The message is
 * an 8-byte header, then one block per logical interface:
 * `block_len | id | aux_a | cntr_kind | aux_b | 0 | TLV array`, all
 * big-endian, `block_len` = 16 + N × tlv_padded_size(16).
 *
 * The buffer is shared by the whole process and the builder takes no lock:
 * its users serialise their use of it themselves. */
#ifndef TALLIX_TLV_H
#define TALLIX_TLV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** What a block's counters belong to. */
typedef struct LifCntrsDesc {
  uint32_t id;       /**< the logical interface */
  uint8_t aux_a;     /**< written into the block header as it is */
  uint8_t cntr_kind; /**< counter kind 0 to 2: the row of ::tlv_type_tbl */
  uint8_t aux_b;     /**< written into the block header as it is */
} LifCntrsDesc;
/** One counter: its TLV type and 16-byte value. */
typedef struct LifCntrEntry {
  uint16_t tlv_type; /**< below tallix_cntr_type_max[cntr_kind], else skipped */
  uint8_t value[16]; /**< the value, copied as it is */
} LifCntrEntry;
/** The counters of one block. */
typedef struct LifCntrList {
  uint32_t count;       /**< entries that follow */
  LifCntrEntry entry[]; /**< the entries */
} LifCntrList;
/** The message header at the start of ::tallix_stats_msg_buf. */
typedef struct StatsTlvMsgHeader {
  uint32_t msg_len;     /**< bytes of the message, header included */
  uint32_t block_count; /**< blocks that follow */
} StatsTlvMsgHeader;    /* big-endian in the buffer */

/** Starts a message: when `*msgp` is NULL, clears the buffer, writes an empty
 * header and sets `*msgp` to the buffer's start. A `*msgp` already set (a
 * message under way) and a NULL `msgp` are left as they are. */
void tallix_init_tlv_msg(StatsTlvMsgHeader **msgp);
/** Appends one block of `list`'s counters, described by `desc`, to the
 * message.
 *
 * Entries whose type is not below tallix_cntr_type_max[cntr_kind] are skipped
 * with the line "tallix_build_tlv_msg() Error tlv type N" (their room stays
 * unused); the block keeps its full length also then, and when an append
 * fails part-way.
 * @param msg the message tallix_init_tlv_msg() handed out; any other
 *        pointer is refused
 * @retval 0 the block was appended
 * @retval TALLIX_E_INVALID a NULL argument, a kind above 2, a `msg` that is
 *         not the buffer's start, or a header whose length is below 8 or
 *         beyond the buffer; nothing written
 * @retval TALLIX_E_MSG_FULL the block would pass 0x7FFFF bytes of message;
 *         nothing written, no entry read
 * @retval other the TLV library's code of a failed append ("Error adding tlv
 *         type: error 0x…") */
uint32_t tallix_build_and_add_tlv_to_msg(const LifCntrList *list, const LifCntrsDesc *desc, StatsTlvMsgHeader *msg);
/** The bytes of the TLV array for `list`'s counters (4 + count ×
 * tlv_padded_size(16)), at most 0xFFFFFFFF; 0 for a NULL list. */
uint32_t tallix_get_tlv_size(const LifCntrList *list);
/** The TLV type of counter `index` (0 to 7) of a kind: ::tlv_type_tbl's
 * entry; 0x13 for a NULL `desc` or a kind above 2, 0x15 for an index above 7. */
uint16_t tallix_lif_cntrs_get_tlv_type(const LifCntrsDesc *desc, uint32_t index);
/** The TLV type of each counter, by counter kind (row) and index (column). */
extern const uint16_t tlv_type_tbl[3][8];
/** The first TLV type a block of each counter kind refuses. */
extern const uint32_t tallix_cntr_type_max[3];
/** The one TLV statistics message (512 KiB), zero when the library is loaded. */
extern uint8_t tallix_stats_msg_buf[0x80000];

#ifdef __cplusplus
}
#endif

#endif
