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

/** A port's state as the switch's port manager keeps it. IfidxPort is
 * unchanged, so programs built against a header without states keep
 * working; states come through the call below, whose callers pass the
 * size of the struct they were built with: a later header may add fields
 * at the end, and a program built with this one still gets these. */
typedef struct IfidxPortState {
  uint32_t if_index; /**< the port */
  uint8_t admin_up; /**< 1: not shut down; 0: shut down */
  uint8_t oper_up; /**< 1: operationally up; 0: down */
  uint8_t link_connected; /**< 1: the link is plugged in (port-channels: always 1) */
  uint8_t changed; /**< in the answer of ifidx_port_set: 1 when that request changed it; 0 otherwise */
  uint64_t
      last_change_ns; /**< the service's clock at the last operational change; 0: none since it started */
  int64_t last_change_unix_ns; /**< the wall time of that change (the service's start when none) */
  uint64_t oper_changes; /**< operational changes since the service started */
} IfidxPortState;

/** Asks the switch for every port's state now (one exchange; the port table
 * is not learned again) and copies the first `room` states, in if_index
 * order, into `states`, each `state_size` bytes apart (pass
 * sizeof(IfidxPortState); at most that many bytes of each are written).
 * Returns 0 with *count set to how many ports the switch has, an errno
 * value of the transport when the switch did not answer (ECONNREFUSED,
 * ETIMEDOUT, ...), EBADMSG for a reply that does not parse, or 0x40A00002
 * for a null count, a null `states` with room, or a state_size smaller
 * than the first version's (32 bytes). */
uint32_t ifidx_port_states(IfidxPortState* states, size_t room, size_t state_size, size_t* count);

/** ifidx_port_set's `what`: shut down (up 0) or enable (up 1) the ports. */
#define IFIDX_SET_ADMIN 1u
/** ifidx_port_set's `what`: unplug (up 0) or plug in (up 1) the ports'
 * links; Ethernet ports only (a port-channel's link is its members'). */
#define IFIDX_SET_LINK 2u

/** Changes the ports `if_indexes` (n of them, 1 to 16000) on the switch,
 * all or nothing, in one exchange: IFIDX_SET_ADMIN or IFIDX_SET_LINK, to
 * up (non-zero) or down (0). Returns 0 with the ports' states after the
 * change in `after` (when not NULL: room for n states, each `state_size`
 * bytes apart, as ifidx_port_states writes them), one for each port named,
 * once, in the order first named, its `changed` 1 when this request changed
 * it; how many in *count (when not NULL). When the switch refuses, nothing
 * changes and it returns the switch's reason: ENOENT for a port it does not
 * have, EINVAL for the link of a port-channel; its text (one line,
 * NUL-terminated, cut to why_size - 1 bytes) in `why` when `why` is not
 * NULL and why_size is not 0 (an empty string for any other failure).
 * Otherwise an errno of the transport, EBADMSG for a reply that does not
 * parse, or 0x40A00002 for an unknown `what`, n of 0 or over 16000, a null
 * if_indexes, or a state_size smaller than the first version's (32 bytes)
 * with `after`. Safe from several threads. */
uint32_t ifidx_port_set(uint32_t what, int up, const uint32_t* if_indexes, size_t n, IfidxPortState* after,
                        size_t state_size, size_t* count, char* why, size_t why_size);

/** Learns the chassis again: asks the switch for its port table now and
 * replaces the table ifidx_port_list and the library's range expansion
 * use, whatever was learned before (a switch daemon may have restarted
 * with another chassis). Returns 0, an errno of the transport (the switch
 * did not answer: the table is unchanged), the switch's status, or EBADMSG
 * for a reply that does not parse. Safe from several threads. */
uint32_t ifidx_port_learn(void);

/** Characters of a port description at most (IF-MIB's ifAlias holds 64). */
#define IFIDX_DESCRIPTION_MAX 64u

/** One port's description: the label an operator gives it. */
typedef struct IfidxPortDescription {
  uint32_t if_index; /**< the port */
  char text[IFIDX_DESCRIPTION_MAX + 1]; /**< printable ASCII, NUL-terminated; "" when it has none */
} IfidxPortDescription;

/** Asks the switch for every port's description now (one exchange) and
 * copies the first `room` of them, in the port table's order, into
 * `descriptions` (which may be NULL when room is 0). Returns 0 with *count
 * set to how many ports the switch has, an errno of the transport when it
 * did not answer, EBADMSG for a reply that does not parse, or 0x40A00002
 * for a null count or a null `descriptions` with room. Safe from several
 * threads. */
uint32_t ifidx_port_descriptions(IfidxPortDescription* descriptions, size_t room, size_t* count);

/** Sets the description of the port `if_index` on the switch to `text`
 * (NULL or "": removes it). A description is at most IFIDX_DESCRIPTION_MAX
 * printable ASCII characters (space to '~'). Returns 0; EINVAL for any
 * other text (checked before anything is sent), ENOENT for a port the
 * switch does not have, each with its reason (one line, NUL-terminated,
 * cut to why_size - 1 bytes: "a description is 65 characters long; at
 * most 64") in `why` when `why` is not NULL and why_size is not 0 (an
 * empty string for any other result); an errno of the transport; or
 * EBADMSG. Safe from several threads. */
uint32_t ifidx_port_describe(uint32_t if_index, const char* text, char* why, size_t why_size);
/* NOLINTEND(cppcoreguidelines-macro-usage,modernize-use-using) */

#ifdef __cplusplus
}
#endif

#endif
