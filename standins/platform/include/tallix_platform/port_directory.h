/// @file
/// How the interface-index stand-in learns the ports of a switch it does not
/// share memory with: it asks the switch daemon for its port directory, a
/// control request answered with every port of the chassis.
///
/// Request (opcode kPortDirectoryOpcode, at the statistics service's address):
///
///     u32 kPortDirectoryCommand
///
/// Reply: u32 status (0 or an errno) | u32 length | length bytes of entries,
/// each, big-endian:
///
///     u32 if_index | u8 type | u64 speed_bps | u8 name_len | name_len bytes
#ifndef TALLIX_PLATFORM_PORT_DIRECTORY_H
#define TALLIX_PLATFORM_PORT_DIRECTORY_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::platform {

inline constexpr uint32_t kPortDirectoryOpcode = 0x7AF0u;  ///< the switch's control opcode
inline constexpr uint32_t kPortDirectoryCommand = 5;  ///< the request's one word

/// The entries of `ports` (names longer than 255 bytes are cut).
std::string encode_port_directory(const std::vector<PortInfo>& ports);

/// The ports of a whole reply of `size` bytes; false when the reply is
/// malformed or its status is not 0 (*out untouched).
bool decode_port_directory(const uint8_t* reply, size_t size, std::vector<PortInfo>* out);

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
