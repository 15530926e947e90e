// The dump commands: each has the statistics service run one named dump
// routine with a small argument record; the debug facility brings the
// routine's output to the operator. The facility's result is not looked at:
// once the dump is asked for, the command has been handled.
#include "support/public_api.h"

#include <cstdio>

#include "handlers/dump_args.h"
#include "tallix/platform.h"
#include "wire/diag_messages.h"

namespace {

namespace dm = tallix::wire::diag;
using tallix::handlers::scan_dump_id;

template <size_t N>
void ask_dump(const CliContext* ctx, const uint8_t (&rec)[N], const char* routine) {
  const XportAddress service = tallix::handlers::stats_service_address();
  (void)dbg_remote_dump(ctx->xport_handle, &service, rec, N, routine);
}

void ask_eng_dump(const CliContext* ctx, dm::EngArgs args, const char* routine) {
  uint8_t rec[dm::eng_args::kLen];
  dm::put_eng_args(rec, args);
  ask_dump(ctx, rec, routine);
}

}  // namespace

extern "C" {

int tallix_cli_show_memstats(CliContext* ctx) {
  if (ctx == nullptr) return 1;
  uint8_t rec[dm::memstats_args::kLen];
  dm::put_memstats_args(rec, {dm::memstats_args::kCommandFirstPool, tallix::handlers::scan_value_flag(ctx),
                              dm::memstats_args::kCommandTop, dm::memstats_args::kAllPools});
  ask_dump(ctx, rec, dm::kRoutineMemstats);
  return 0;
}

int tallix_cli_show_fsmlog(CliContext* ctx) {
  // Without a context there is no command word to check, so nothing is done.
  if (ctx == nullptr) return 1;
  if (ctx->cmd_word != TALLIX_CMD_FSM_LOG) {
    std::printf("Error - Cannot handle command\n");
    return 1;
  }
  dm::EngArgs args{dm::eng_args::kModeDefault, 0};
  if (scan_dump_id(ctx, &args.arg)) args.mode = dm::eng_args::kModeById;
  ask_eng_dump(ctx, args, dm::kRoutineFsmLog);
  return 0;
}

int tallix_cli_debug_show_all(CliContext* ctx) {
  if (ctx == nullptr) return 1;
  dm::EngArgs args{dm::eng_args::kModeDefault, 0};
  switch (ctx->cmd_word) {
    case TALLIX_CMD_DEBUG_BRIEF: args.mode = dm::eng_args::kModeBrief; break;
    case TALLIX_CMD_DEBUG_ALL: args.mode = dm::eng_args::kModeAll; break;
    case TALLIX_CMD_DEBUG_BY_ID:
      // Without the dump-id parameter the record stays all zero.
      if (scan_dump_id(ctx, &args.arg)) args.mode = dm::eng_args::kModeById;
      break;
    default: return 1;
  }
  ask_eng_dump(ctx, args, dm::kRoutinePrintAll);
  return 0;
}

}  // extern "C"
