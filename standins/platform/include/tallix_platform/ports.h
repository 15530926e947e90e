/** @file
 * The ports of the chassis, as the stand-in interface-index service knows
 * them, for programs written in C or C++: names, if_index values and speeds.
 * With the socket transport the service learns them from the switch daemon
 * on first use, so this list and the library's range expansion agree. Both
 * functions are safe to call from several threads at once. */
#ifndef TALLIX_PLATFORM_PORTS_H
#define TALLIX_PLATFORM_PORTS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* NOLINTBEGIN(cppcoreguidelines-macro-usage,modernize-use-using): a C header */
/** Bytes of IfidxPort::name, its NUL included. */
#define IFIDX_PORT_NAME_LEN 32u

/** One port of the chassis. */
typedef struct IfidxPort {
  uint32_t if_index; /**< 0x1A010005: Ethernet1/5 */
  uint8_t type; /**< the if_index's top byte: 0x1A Ethernet, 0x22 port-channel */
  char name[IFIDX_PORT_NAME_LEN]; /**< "Ethernet1/5", NUL-terminated (longer names cut) */
  uint64_t speed_bps; /**< line rate in bits per second */
} IfidxPort;

/** Copies the first `room` ports, in if_index order, into `ports` (which may
 * be NULL when room is 0) and returns how many ports the chassis has: call
 * with room 0 to size the array. */
size_t ifidx_port_list(IfidxPort* ports, size_t room);

/** The port named `name` (case-insensitive: "ethernet1/5"): 0 with *port
 * filled, or 0x40A00001 when there is no such port (*port untouched). */
uint32_t ifidx_port_by_name(const char* name, IfidxPort* port);
/* NOLINTEND(cppcoreguidelines-macro-usage,modernize-use-using) */

#ifdef __cplusplus
}
#endif

#endif
