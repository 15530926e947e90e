/* libtallix TLV statistics message builder. */
#ifndef TALLIX_TLV_H
#define TALLIX_TLV_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct LifCntrsDesc {
  uint32_t id;
  uint8_t aux_a;
  uint8_t cntr_kind;
  uint8_t aux_b;
} LifCntrsDesc;
typedef struct LifCntrEntry {
  uint16_t tlv_type;
  uint8_t value[16];
} LifCntrEntry;
typedef struct LifCntrList {
  uint32_t count;
  LifCntrEntry entry[];
} LifCntrList;
typedef struct StatsTlvMsgHeader {
  uint32_t msg_len;
  uint32_t block_count;
} StatsTlvMsgHeader; /* big-endian in the buffer */

void tallix_init_tlv_msg(StatsTlvMsgHeader **msgp);
uint32_t tallix_build_and_add_tlv_to_msg(const LifCntrList *list, const LifCntrsDesc *desc, StatsTlvMsgHeader *msg);
uint32_t tallix_get_tlv_size(const LifCntrList *list);
uint16_t tallix_lif_cntrs_get_tlv_type(const LifCntrsDesc *desc, uint32_t index);
extern const uint16_t tlv_type_tbl[3][8];
extern const uint32_t tallix_cntr_type_max[3];
extern uint8_t tallix_stats_msg_buf[0x80000];

#ifdef __cplusplus
}
#endif

#endif
