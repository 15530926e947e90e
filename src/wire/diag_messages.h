// The diagnostics requests: what the event-history and dump commands ask of
// the statistics service, and the messages of the platform's debug-dump and
// event-history facilities that carry them there.
//
// The handlers fill the argument records and name the routines and the
// history from here; the simulated service checks and reads them from here.
// The facility messages are the stand-in platform's own, not the statistics
// service's counter protocol, so their opcodes lie outside 0x7803-0x780A.
//
// Dump request:    u32 args_len | args_len bytes of argument record |
//                  u32 name_len | name_len bytes of routine name (no NUL)
// History request: u32 id | u32 selector | u32 flags              (12 bytes)
// Either reply:    a status-and-text reply (text_reply.h)
#ifndef TALLIX_WIRE_DIAG_MESSAGES_H
#define TALLIX_WIRE_DIAG_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "wire/be.h"
#include "wire/text_reply.h"

namespace tallix::wire::diag {

inline constexpr uint32_t kOpcDump = 0x7A01u;
inline constexpr uint32_t kOpcHistory = 0x7A02u;

inline constexpr size_t kMaxArgsLen = 256;
inline constexpr size_t kMaxRoutineLen = 64;
inline constexpr size_t kMaxTextLen = 1u << 20;

// ---- dump request ----------------------------------------------------------
namespace dump_req {
inline constexpr size_t kArgsLenOff = 0;
inline constexpr size_t kArgsOff = 4;
inline constexpr size_t name_len_off(size_t args_len) { return kArgsOff + args_len; }
inline constexpr size_t name_off(size_t args_len) { return name_len_off(args_len) + 4; }
inline constexpr size_t len(size_t args_len, size_t name_len) { return name_off(args_len) + name_len; }
}  // namespace dump_req

// ---- event histories ------------------------------------------------------
// The histories of a service instance are shown by one id; the selector
// picks one of its two buffers. The flags word is always 0.
inline constexpr uint32_t kHistoryId = 541;
inline constexpr uint32_t kSelectorDebug = 1;
inline constexpr uint32_t kSelectorSysEvents = 2;
inline constexpr uint32_t kHistoryFlags = 0;

namespace history_req {
inline constexpr size_t kLen = 12;
inline constexpr size_t kIdOff = 0;
inline constexpr size_t kSelectorOff = 4;
inline constexpr size_t kFlagsOff = 8;
}  // namespace history_req

inline void put_history_request(uint8_t (&p)[history_req::kLen], uint32_t id, uint32_t selector,
                                uint32_t flags) {
  store_u32(p + history_req::kIdOff, id);
  store_u32(p + history_req::kSelectorOff, selector);
  store_u32(p + history_req::kFlagsOff, flags);
}

// ---- dump routines and their argument records -----------------------------
// Every word of a record is a big-endian u32. A record starts all zero; the
// dump command then sets the words it names.

// The memory the service's tables use, pool by pool.
inline constexpr char kRoutineMemstats[] = "dunvel_dump_memstats";
// The state machine's log.
inline constexpr char kRoutineFsmLog[] = "zo_fsm_dump_fsm_log";
// The service's state, its chassis and its objects.
inline constexpr char kRoutinePrintAll[] = "tallix_debug_eng_print_all";

// MemstatsDumpArgs, the record of kRoutineMemstats: the pools from
// first_pool on that pool_mask names; with detail set, the `top` largest
// objects of each. The memory-statistics command asks for every pool from
// the first, with the five largest objects when detail is set.
namespace memstats_args {
inline constexpr size_t kLen = 16;
inline constexpr size_t kFirstPoolOff = 0;
inline constexpr size_t kDetailOff = 4;
inline constexpr size_t kTopOff = 8;
inline constexpr size_t kPoolMaskOff = 12;
inline constexpr uint32_t kCommandFirstPool = 0;
inline constexpr uint32_t kCommandTop = 5;
inline constexpr uint32_t kAllPools = 0xFFFFFFFFu;
}  // namespace memstats_args

struct MemstatsArgs {
  uint32_t first_pool, detail, top, pool_mask;
};

inline void put_memstats_args(uint8_t (&p)[memstats_args::kLen], const MemstatsArgs& a) {
  std::memset(p, 0, sizeof p);
  store_u32(p + memstats_args::kFirstPoolOff, a.first_pool);
  store_u32(p + memstats_args::kDetailOff, a.detail);
  store_u32(p + memstats_args::kTopOff, a.top);
  store_u32(p + memstats_args::kPoolMaskOff, a.pool_mask);
}

// The record in the kLen bytes at p.
inline MemstatsArgs read_memstats_args(const uint8_t* p) {
  return {load_u32(p + memstats_args::kFirstPoolOff), load_u32(p + memstats_args::kDetailOff),
          load_u32(p + memstats_args::kTopOff), load_u32(p + memstats_args::kPoolMaskOff)};
}

// EngDumpArgs, the record of kRoutineFsmLog and kRoutinePrintAll: a dump
// mode, its argument, and a reserved word 0.
namespace eng_args {
inline constexpr size_t kLen = 12;
inline constexpr size_t kModeOff = 0;
inline constexpr size_t kArgOff = 4;
inline constexpr size_t kReservedOff = 8;
// Dump modes. The fsm log knows kDefault (the whole log) and kById (the
// last `arg` transitions); the print-out knows all four.
inline constexpr uint32_t kModeDefault = 0;  // everything, without each object's counters
inline constexpr uint32_t kModeBrief = 1;  // a summary
inline constexpr uint32_t kModeById = 2;  // one object: an if_index or VLAN id in arg
inline constexpr uint32_t kModeAll = 3;  // everything with every object's counters
}  // namespace eng_args

struct EngArgs {
  uint32_t mode, arg;
};

inline void put_eng_args(uint8_t (&p)[eng_args::kLen], const EngArgs& a) {
  std::memset(p, 0, sizeof p);
  store_u32(p + eng_args::kModeOff, a.mode);
  store_u32(p + eng_args::kArgOff, a.arg);
}

// The record in the kLen bytes at p (the reserved word is not read).
inline EngArgs read_eng_args(const uint8_t* p) {
  return {load_u32(p + eng_args::kModeOff), load_u32(p + eng_args::kArgOff)};
}

}  // namespace tallix::wire::diag

#endif
