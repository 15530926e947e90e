/// @file
/// How the interface-index stand-in learns the ports of a switch it does not
/// share memory with: it asks the switch daemon for its port directory, a
/// control request answered with every port of the chassis.
///
/// Request: the switch's control request "ports" (its opcode and command
/// word are the wire's), at the statistics service's address.
///
/// Reply: u32 status (0 or an errno) | u32 length | length bytes of entries,
/// each, big-endian:
///
///     u32 if_index | u8 type | u64 speed_bps | u8 name_len | name_len bytes
///
/// then the ports' states: u32 states_length | states_length bytes of state
/// entries (below). A reader that knows no states stops after the entries.
///
/// A state entry, big-endian (29 bytes):
///
///     u32 if_index | u8 flags (1 admin up, 2 link connected, 4 oper up, 8
///     changed by this request) | u64 last change, service ns | i64 last
///     change, Unix ns | u64 operational changes
///
/// The ports' states alone (the control request "port states") answer state
/// entries as the reply's text, so a program follows the states without
/// learning the table again.
#ifndef TALLIX_PLATFORM_PORT_DIRECTORY_H
#define TALLIX_PLATFORM_PORT_DIRECTORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::platform {

inline constexpr size_t kPortSetMax = 16000;  ///< ports one change may name (the largest chassis)
inline constexpr size_t kPortStateEntryLen = 29;  ///< bytes of one state entry

/// What a change of ports sets (the change request's second word).
enum class PortChange : uint32_t {
  kAdmin = 1,  ///< shut down (down) or enabled (up)
  kLink = 2,  ///< unplugged (down) or plugged in (up); Ethernet ports only
};

/// The state entries of `states`.
std::string encode_port_states(const std::vector<PortState>& states);
/// The state entries of `size` bytes; false when malformed (*out untouched).
bool decode_port_states(const uint8_t* entries, size_t size, std::vector<PortState>* out);

/// The entries of `ports` (names longer than 255 bytes are cut).
std::string encode_port_directory(const std::vector<PortInfo>& ports);
/// What follows the entries in the reply: u32 states_length | state entries.
std::string encode_port_directory_states(const std::vector<PortState>& states);

/// The ports of a whole reply of `size` bytes, and with `states` their
/// states (empty when the reply has none); false when the reply is
/// malformed or its status is not 0 (*out untouched).
bool decode_port_directory(const uint8_t* reply, size_t size, std::vector<PortInfo>* out,
                           std::vector<PortState>* states = nullptr);

/// Every port's state, asked of the switch now (with either transport):
/// 0, an errno of the transport, the switch's status, or EBADMSG.
int fetch_port_states(std::vector<PortState>* out);

/// Shuts down or enables (kAdmin), or unplugs or plugs in (kLink), the
/// ports `if_indexes` (1 to kPortSetMax of them), all or nothing: 0 with
/// *after (when not null) their states after it, each port once in the
/// order first named, marked `changed` when this request changed it
/// (a port named twice is answered once); EINVAL for an empty or
/// too long list; the switch's refusal (ENOENT for a port it does not have,
/// EINVAL for the link of a port-channel; nothing changes) with its reason,
/// one line without its newline, in *why (when not null); an errno of the
/// transport; or EBADMSG for a reply that does not parse. With either
/// transport; safe from several threads.
int set_port_states(PortChange what, bool up, const std::vector<uint32_t>& if_indexes,
                    std::vector<PortState>* after, std::string* why = nullptr);

/// Asks the switch for its port directory now and replaces the table with
/// it, whatever was learned before (a program that learns a daemon may have
/// restarted with another chassis): 0, an errno of the transport, the
/// switch's status, or EBADMSG (the table unchanged). With either transport.
int learn_ports_now();

/// Learns the table from the daemon when the transport talks to one it has
/// not learned from yet (TALLIX_XPORT=socket, first lookup, or a connection
/// lost since). Every lookup of the interface-index service runs it first;
/// with the in-process transport it does nothing.
void ifidx_learn_from_daemon();

/// Asks the daemon for its table now, whatever was learned before: a daemon
/// restarted with another chassis between two exchanges is not seen as a lost
/// connection until an exchange goes out, and a front end that checks names
/// against the table asks first. Nothing with the in-process transport.
void ifidx_relearn_from_daemon();

}  // namespace tallix::platform

#endif
