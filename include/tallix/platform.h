/** @file
 * The other platform services that libtallix calls: interface index, error
 * strings, partition capabilities, debug and event-history facilities, and
 * the TLV library. The platform provides them; libtallix.so leaves them
 * undefined. What each says of its results is what the library relies on;
 * the stand-in platform (libtallix_platform.so) defines them so, and its
 * definitions are safe to call from several threads at once. */
#ifndef TALLIX_PLATFORM_H
#define TALLIX_PLATFORM_H

#include <stdint.h>

#include "tallix/cli.h"
#include "tallix/xport.h"

#ifdef __cplusplus
extern "C" {
#endif

/* interface-index service */
/** How many ports have an if_index in [first, last]: 0 with `*count` set,
 * or the service's error code (`*count` untouched). */
uint32_t ifidx_range_port_count(uint32_t first_if_index, uint32_t last_if_index, uint32_t *count);
/** The if_index of port `j` (from 0, in if_index order) of the range: 0 with
 * `*if_index` set, or the service's error code (0x40A00001 on the stand-in
 * when `j` is past the range's ports). */
uint32_t ifidx_range_port_at(uint32_t first_if_index, uint32_t last_if_index, uint32_t *if_index, uint32_t j);
/** The 8-bit type code of a port (0x1A Ethernet, 0x22 port-channel): 0 with
 * `*type` set, or the service's error code (0x40A00001: no such port). */
uint32_t ifidx_type_get(uint32_t if_index, uint8_t *type);

/* error strings, partition capabilities */
/** A text for a result code: never NULL. The stand-in knows 0, the library's
 * codes and the common `errno` values; any other reads "error 0x%08x" from a
 * per-thread buffer valid until the thread's next unknown code. */
const char *errcode_to_str(uint32_t code);
/** The current partition, to pass to partition_caps_get(). */
void *sysctx_partition_get(void);
/** The capability table of `partition`: 0 with `*blob` set, non-zero on
 * failure. Whenever `*blob` is set, on failure too, it is malloc'd and the
 * caller frees it with free(). */
int partition_caps_get(void *partition, void **blob); /* *blob, when set, is malloc'd: the caller frees it */
/** Whether capability `cap_type` is in a table from partition_caps_get():
 * 0 when found, non-zero when not (or for a NULL blob). `a` and `b` are 0. */
int partition_cap_find(const void *blob, uint32_t cap_type, uint32_t a, uint32_t b); /* 0: found */

/* debug and event-history facilities */
/** Has the service at `service` run the dump routine named `routine` with
 * the `args_len`-byte argument record `args`, and prints the routine's text
 * into the reply of the command running on this thread (standard output
 * when none runs), flushed. 0 once printed; the service's non-zero status;
 * EINVAL for arguments that cannot be sent (nothing sent); the `errno` of a
 * failed send or receive, or EBADMSG for a malformed reply. Each failure
 * prints a line saying so. */
int dbg_remote_dump(uint32_t handle, const XportAddress *service, const void *args, uint32_t args_len,
                    const char *routine);
/** Shows the history buffer `id`/`selector` of the service instance at
 * `instance` in the reply of `ctx`'s request (standard output when it has
 * none), flushed; `flags` is 0. Results as dbg_remote_dump() (EINVAL for a
 * NULL `ctx` or `instance`). */
int evhist_show_instance(CliContext *ctx, const XportAddress *instance, uint32_t id, uint32_t selector, uint32_t flags);

/* TLV library */
/** The bytes one TLV with a `value_len`-byte value takes in an aligned array
 * (header and padding): 20 for 16 bytes on the stand-in, UINT32_MAX for a
 * value longer than 65535 bytes. */
uint32_t tlv_padded_size(uint32_t value_len);
/** Appends one TLV (`type`, `value_len` bytes of `value`) to the aligned TLV
 * array of `room` bytes at `array`; `flags` bit 0 writes the padding as
 * zeros. On failure the array is left as it was
 * (tallix_platform/tlv_format.h has the format and the stand-in's codes). */
uint32_t tlv_padded_append(void *array, uint32_t room, uint16_t type, uint32_t value_len, const void *value,
                           uint32_t flags); /* 0, or an error code */

#ifdef __cplusplus
}
#endif

#endif
