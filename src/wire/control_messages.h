// The switch's control requests: what tests, demonstrations and the
// interface-index stand-in use to drive or ask a switch they do not share
// memory with, over the same transport as the counter requests and at the
// statistics service's address.
//
// Request: u32 command, then its arguments (big-endian):
//   1 advance       u64 nanoseconds
//   2 set fault     u32 kind | u32 value | u32 count | u32 opcode
//   3 clear faults
//   4 chassis       (reply text: the chassis in chassis-file form)
//   5 ports         (reply text: the port directory the interface-index
//                    stand-in learns its table from, tallix_platform/port_directory.h)
//   6 set ports     u32 what (1 admin state, 2 link) | u32 up (0 down, 1 up) |
//                   u32 n | n x u32 if_index   (reply text: the state entry of
//                   each port named, once, in the order first named; all or
//                   nothing: an unknown port answers 2, a link of a
//                   port-channel 22, and nothing changes)
//   7 port states   (reply text: every port's state entry)
//   8 descriptions  (reply text: every port's description entry,
//                    tallix_platform/port_description.h)
//   9 set description  u32 if_index | u32 text_len | text (0 bytes: none)
//                   (reply text empty; a refusal's reason: 2 for an unknown
//                   port, 22 for a text that is no description)
// Reply: a status-and-text reply (text_reply.h).
#ifndef TALLIX_WIRE_CONTROL_MESSAGES_H
#define TALLIX_WIRE_CONTROL_MESSAGES_H

#include <cstddef>
#include <cstdint>

#include "wire/text_reply.h"

namespace tallix::wire::control {

inline constexpr uint32_t kOpcode = 0x7AF0u;

enum Command : uint32_t {
  kAdvance = 1,
  kSetFault = 2,
  kClearFaults = 3,
  kChassis = 4,
  kPorts = 5,
  kSetPorts = 6,
  kPortStates = 7,
  kDescriptions = 8,
  kSetDescription = 9
};

// Every request opens with its command word.
inline constexpr size_t kCommandOff = 0;
inline constexpr size_t kCommandLen = 4;

// ---- advance: the command word, then u64 nanoseconds ---------------------
namespace advance {
inline constexpr size_t kNsOff = 4;
inline constexpr size_t kLen = 12;
}  // namespace advance

// ---- set fault: the command word, then four words ------------------------
namespace set_fault {
inline constexpr size_t kKindOff = 4;
inline constexpr size_t kValueOff = 8;
inline constexpr size_t kCountOff = 12;
inline constexpr size_t kOpcodeOff = 16;
inline constexpr size_t kLen = 20;
}  // namespace set_fault

// ---- set ports: four header words, then n if_indexes --------------------
namespace set_ports {
inline constexpr size_t kWhatOff = 4;
inline constexpr size_t kUpOff = 8;
inline constexpr size_t kCountOff = 12;
inline constexpr size_t kHeaderLen = 16;
inline constexpr size_t entry_off(size_t k) { return kHeaderLen + 4 * k; }
inline constexpr uint32_t kWhatAdmin = 1;
inline constexpr uint32_t kWhatLink = 2;
}  // namespace set_ports

// ---- set description: the port, the text's length, the text -------------
namespace set_description {
inline constexpr size_t kIfIndexOff = 4;
inline constexpr size_t kTextLenOff = 8;
inline constexpr size_t kHeaderLen = 12;  // the text starts here
}  // namespace set_description

}  // namespace tallix::wire::control

#endif
