// The scans of a dump command's parameters that fill its argument record
// (the records themselves are the diagnostics requests' own, wire/diag_messages.h).
#ifndef TALLIX_HANDLERS_DUMP_ARGS_H
#define TALLIX_HANDLERS_DUMP_ARGS_H

#include <cstdint>
#include <cstring>

#include "tallix/cli.h"
#include "tallix/xport.h"
#include "wire/messages.h"

namespace tallix::handlers {

// The parameter at position i, or null when the list has no such entry. A
// context whose list pointer is null has no parameters, whatever its count.
inline const CliParam* param_at(const CliContext* ctx, unsigned i) {
  if (ctx->params == nullptr || i >= ctx->param_count) return nullptr;
  return ctx->params[i];
}

// 1 when at least one parameter of the command is a value, else 0.
inline uint32_t scan_value_flag(const CliContext* ctx) {
  for (unsigned i = 0; i < ctx->param_count; ++i) {
    const CliParam* p = param_at(ctx, i);
    if (p != nullptr && p->kind == TALLIX_PARAM_VALUE) return 1;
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
    if (p == nullptr || p->attr_id != TALLIX_ATTR_DUMP_ID) continue;
    found = true;
    *value = 0;
    if (p->value != nullptr && p->length >= sizeof(uint32_t)) std::memcpy(value, p->value, sizeof(uint32_t));
  }
  return found;
}

// The statistics service's address, as a dump command hands it on.
inline XportAddress stats_service_address() { return XportAddress{wire::kServiceNode, wire::kServiceId}; }

}  // namespace tallix::handlers

#endif
