// The event-history commands: the event-history facility shows one history
// buffer of the service instance at node 0xFE000000 whose service number is
// the command's command word, and prints it into the command's reply.
#include "support/public_api.h"

#include "tallix/platform.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

using namespace tallix;

namespace {

int show_history(CliContext* ctx, uint32_t selector) {
  // Without a context there is no command word, so no instance to ask.
  if (ctx == nullptr) return 1;
  const XportAddress instance{wire::kServiceNode, ctx->cmd_word};
  return evhist_show_instance(ctx, &instance, wire::diag::kHistoryId, selector, wire::diag::kHistoryFlags);
}

}  // namespace

extern "C" {

int tallix_qorth_show_hist_sysev(CliContext* ctx) {
  return show_history(ctx, wire::diag::kSelectorSysEvents);
}

int tallix_qorth_show_hist_debug(CliContext* ctx) { return show_history(ctx, wire::diag::kSelectorDebug); }

}  // extern "C"
