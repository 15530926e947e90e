// Argument records of the statistics service's dump routines, and the scans
// of a command's parameters that fill them.
//
// Every word of a record is a big-endian u32. A record starts all zero; the
// dump command then sets the words it names.
//
// MemstatsDumpArgs (16 bytes): 0 | kind2_flag | 5 | 0xFFFFFFFF
// EngDumpArgs      (12 bytes): dump_mode | dump_arg | reserved 0
#ifndef TALLIX_DIAG_DUMP_ARGS_H
#define TALLIX_DIAG_DUMP_ARGS_H

#include <cstdint>
#include <cstring>

#include "tallix/cli.h"
#include "tallix/xport.h"
#include "wire/be.h"
#include "wire/cli_attrs.h"
#include "wire/messages.h"

namespace tallix::diag {

inline constexpr uint32_t kMemstatsArgsLen = 16;
inline constexpr uint32_t kEngArgsLen = 12;

// dump_mode values of EngDumpArgs
inline constexpr uint32_t kModeDefault = 0;
inline constexpr uint32_t kModeBrief = 1;
inline constexpr uint32_t kModeById = 2;
inline constexpr uint32_t kModeAll = 3;

// The parameter at position i, or null when the list has no such entry. A
// context whose list pointer is null has no parameters, whatever its count.
inline const CliParam* param_at(const CliContext* ctx, unsigned i) {
  if (ctx->params == nullptr || i >= ctx->param_count) return nullptr;
  return ctx->params[i];
}

// 1 when at least one parameter of the command has the value kind, else 0.
inline uint32_t scan_kind2_flag(const CliContext* ctx) {
  for (unsigned i = 0; i < ctx->param_count; ++i) {
    const CliParam* p = param_at(ctx, i);
    if (p != nullptr && p->kind == attr::kParamKindValue) return 1;
  }
  return 0;
}

// Looks for the dump-id parameter; the last one of several wins. Returns
// false when the command carries none. A parameter whose value is missing or
// shorter than a u32 counts as present with the value 0.
inline bool scan_dump_id(const CliContext* ctx, uint32_t* value) {
  bool found = false;
  for (unsigned i = 0; i < ctx->param_count; ++i) {
    const CliParam* p = param_at(ctx, i);
    if (p == nullptr || p->attr_id != attr::kDumpId) continue;
    found = true;
    *value = 0;
    if (p->value != nullptr && p->length >= sizeof(uint32_t)) std::memcpy(value, p->value, sizeof(uint32_t));
  }
  return found;
}

inline void put_memstats_args(uint8_t (&rec)[kMemstatsArgsLen], uint32_t kind2_flag) {
  std::memset(rec, 0, sizeof rec);
  wire::store_u32(rec + 4, kind2_flag);
  wire::store_u32(rec + 8, 5);
  wire::store_u32(rec + 12, 0xFFFFFFFFu);
}

inline void put_eng_args(uint8_t (&rec)[kEngArgsLen], uint32_t dump_mode, uint32_t dump_arg) {
  std::memset(rec, 0, sizeof rec);
  wire::store_u32(rec + 0, dump_mode);
  wire::store_u32(rec + 4, dump_arg);
}

// The statistics service's address, as a dump command hands it on.
inline XportAddress stats_service_address() { return XportAddress{wire::kServiceNode, wire::kServiceId}; }

}  // namespace tallix::diag

#endif
