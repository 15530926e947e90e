// Messages of the platform's debug-dump and event-history facilities.
//
// These are the stand-in platform's own messages, not the statistics
// service's counter protocol, so their opcodes lie outside 0x7803-0x780A.
// Shared by the platform facilities (senders) and the simulated service.
//
// Dump request:    u32 args_len | args_len bytes of argument record |
//                  u32 name_len | name_len bytes of routine name (no NUL)
// History request: u32 id | u32 selector | u32 flags              (12 bytes)
// Either reply:    u32 status (0 = ok, else an error code) |
//                  u32 text_len | text_len bytes of text
#ifndef TALLIX_WIRE_DIAG_MESSAGES_H
#define TALLIX_WIRE_DIAG_MESSAGES_H

#include <cstddef>
#include <cstdint>

namespace tallix::wire::diag {

inline constexpr uint32_t kOpcDump = 0x7A01u;
inline constexpr uint32_t kOpcHistory = 0x7A02u;

inline constexpr size_t kMaxArgsLen = 256;
inline constexpr size_t kMaxRoutineLen = 64;
inline constexpr size_t kHistoryRequestLen = 12;
inline constexpr size_t kReplyHeaderLen = 8;
inline constexpr size_t kMaxTextLen = 1u << 20;

// History selectors, as the event-history commands pass them.
inline constexpr uint32_t kSelectorDebug = 1;
inline constexpr uint32_t kSelectorSysEvents = 2;

}  // namespace tallix::wire::diag

#endif
