/* libtallix client functions: interface and VLAN counters, clear, port rate. */
#ifndef TALLIX_CLIENT_H
#define TALLIX_CLIENT_H

#include <stdint.h>

#include "tallix/constants.h"
#include "tallix/xport.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct IfIndexRange {
  uint32_t first_if_index;
  uint32_t last_if_index;
} IfIndexRange;
typedef struct IfIndexRangeList {
  uint16_t count;
  IfIndexRange range[];
} IfIndexRangeList;                     /* ranges at offset 4 */
typedef struct CounterList CounterList; /* bytes: big-endian u32 count, then count 548-byte records */
typedef struct VlanRangeList {
  uint32_t unused;
  uint32_t range_count;
  struct {
    uint32_t first_vlan;
    uint32_t last_vlan;
  } range[];
} VlanRangeList;

uint32_t tallix_get_intf_counters(uint32_t handle, const IfIndexRangeList *ranges, CounterList **out, uint8_t flag);
uint32_t tallix_get_intf_counters_new(uint32_t handle, const IfIndexRangeList *ranges, CounterList **out, uint8_t flag);
uint32_t tallix_get_intf_counters_req(uint32_t handle, const IfIndexRangeList *ranges, uint8_t flag,
                                      XportMessage *sent);
uint32_t tallix_get_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
uint32_t tallix_get_intf_counters_parse(const uint8_t *reply, CounterList **out);
uint32_t tallix_parse_intf_stats(XportMessage *reply, CounterList **out);
void tallix_lib_free(void *buffer);

uint32_t tallix_clear_intf_counters_v2(uint32_t handle, const IfIndexRangeList *ranges, uint8_t flag);
uint32_t tallix_clear_intf_counters(uint32_t handle, const IfIndexRangeList *ranges);
uint32_t tallix_clear_intf_counters_req_v2(uint32_t handle, const IfIndexRangeList *ranges, XportMessage *sent,
                                           uint8_t flag);
uint32_t tallix_clear_intf_counters_req(uint32_t handle, const IfIndexRangeList *ranges, XportMessage *sent);
uint32_t tallix_clear_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
uint32_t tallix_clear_intf_counters_parse(const uint8_t *reply, uint32_t *service_result);
uint32_t tallix_clear_all_intf_counters(uint32_t handle);
uint32_t tallix_clear_all_intf_counters_req(uint32_t handle, XportMessage *sent);
uint32_t tallix_clear_all_intf_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
uint32_t tallix_clear_all_intf_counters_parse(const uint8_t *reply, uint32_t *service_result);

uint32_t tallix_set_port_rate(uint32_t handle, const IfIndexRangeList *ranges, uint32_t rate);
uint32_t tallix_set_port_rate_req(uint32_t handle, const IfIndexRangeList *ranges, uint32_t rate, XportMessage *sent);
uint32_t tallix_set_port_rate_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
uint32_t tallix_set_port_rate_parse(const uint32_t *reply, uint32_t *service_result);

uint32_t tallix_get_vlan_counters(uint32_t handle, const uint32_t *vlan_ids, uint32_t count, CounterList **out,
                                  uint8_t flag);
uint32_t tallix_get_next_vlan_counters(uint32_t handle, uint32_t vlan_id, CounterList **out, uint8_t flag);
uint32_t tallix_get_vlan_counters_req(uint32_t handle, const uint32_t *vlan_ids, uint32_t count, uint32_t req_type,
                                      uint8_t flag, XportMessage *sent);
uint32_t tallix_get_vlan_counters_rsp(uint32_t handle, void **reply_out, XportMessage *sent);
uint32_t tallix_get_vlan_counters_parse(const uint8_t *reply, CounterList **out);

uint64_t tallix_get_mpls_bytes_in_counters(const CounterList *list, uint32_t index);
uint64_t tallix_get_mpls_pkts_in_counters(const CounterList *list, uint32_t index);
uint64_t tallix_get_mpls_bytes_out_counters(const CounterList *list, uint32_t index);
uint64_t tallix_get_mpls_pkts_out_counters(const CounterList *list, uint32_t index);

extern uint32_t g_tallix_recv_intr;
extern uint32_t g_tallix_recv_abort;
extern uint32_t g_tallix_other_recv_err;

#ifdef __cplusplus
}
#endif

#endif
