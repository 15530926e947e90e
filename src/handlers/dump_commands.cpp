// The dump commands: each has the statistics service run one named dump
// routine with a small argument record; the debug facility brings the
// routine's output to the operator. The facility's result is not looked at:
// once the dump is asked for, the command has been handled.
#include "support/public_api.h"

#include <cstdio>

#include "handlers/dump_args.h"
#include "tallix/platform.h"

using namespace tallix;

extern "C" {

int tallix_cli_show_memstats(CliContext* ctx) {
  if (ctx == nullptr) return 1;
  uint8_t rec[diag::kMemstatsArgsLen];
  diag::put_memstats_args(rec, diag::scan_kind2_flag(ctx));
  const XportAddress service = diag::stats_service_address();
  (void)dbg_remote_dump(ctx->xport_handle, &service, rec, sizeof rec, "dunvel_dump_memstats");
  return 0;
}

int tallix_cli_show_fsmlog(CliContext* ctx) {
  // Without a context there is no command word to check, so nothing is done.
  if (ctx == nullptr) return 1;
  if (ctx->cmd_word != cmdword::kFsmLog) {
    std::printf("Error - Cannot handle command\n");
    return 1;
  }
  uint32_t mode = diag::kModeDefault, arg = 0;
  if (diag::scan_dump_id(ctx, &arg)) mode = diag::kModeById;
  uint8_t rec[diag::kEngArgsLen];
  diag::put_eng_args(rec, mode, arg);
  const XportAddress service = diag::stats_service_address();
  (void)dbg_remote_dump(ctx->xport_handle, &service, rec, sizeof rec, "zo_fsm_dump_fsm_log");
  return 0;
}

int tallix_cli_debug_show_all(CliContext* ctx) {
  if (ctx == nullptr) return 1;
  uint32_t mode = diag::kModeDefault, arg = 0;
  switch (ctx->cmd_word) {
    case cmdword::kDebugBrief: mode = diag::kModeBrief; break;
    case cmdword::kDebugAll: mode = diag::kModeAll; break;
    case cmdword::kDebugById:
      // Without the dump-id parameter the record stays all zero.
      if (diag::scan_dump_id(ctx, &arg)) mode = diag::kModeById;
      break;
    default: return 1;
  }
  uint8_t rec[diag::kEngArgsLen];
  diag::put_eng_args(rec, mode, arg);
  const XportAddress service = diag::stats_service_address();
  (void)dbg_remote_dump(ctx->xport_handle, &service, rec, sizeof rec, "tallix_debug_eng_print_all");
  return 0;
}

}  // extern "C"
