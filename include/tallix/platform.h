/* The other platform services that libtallix calls: interface index, error
 * strings, partition capabilities, debug and event-history facilities, and
 * the TLV library. The platform provides them; libtallix.so leaves them
 * undefined. */
#ifndef TALLIX_PLATFORM_H
#define TALLIX_PLATFORM_H

#include <stdint.h>

#include "tallix/cli.h"
#include "tallix/xport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* interface-index service */
uint32_t ifidx_range_port_count(uint32_t first_if_index, uint32_t last_if_index, uint32_t *count);
uint32_t ifidx_range_port_at(uint32_t first_if_index, uint32_t last_if_index, uint32_t *if_index, uint32_t j);
uint32_t ifidx_type_get(uint32_t if_index, uint8_t *type);

/* error strings, partition capabilities */
const char *errcode_to_str(uint32_t code);
void *sysctx_partition_get(void);
int partition_caps_get(void *partition, void **blob); /* *blob, when set, is malloc'd: the caller frees it */
int partition_cap_find(const void *blob, uint32_t cap_type, uint32_t a, uint32_t b); /* 0: found */

/* debug and event-history facilities */
int dbg_remote_dump(uint32_t handle, const XportAddress *service, const void *args, uint32_t args_len,
                    const char *routine);
int evhist_show_instance(CliContext *ctx, const XportAddress *instance, uint32_t id, uint32_t selector, uint32_t flags);

/* TLV library */
uint32_t tlv_padded_size(uint32_t value_len);
uint32_t tlv_padded_append(void *array, uint32_t room, uint16_t type, uint32_t value_len, const void *value,
                           uint32_t flags); /* 0, or an error code */

#ifdef __cplusplus
}
#endif

#endif
