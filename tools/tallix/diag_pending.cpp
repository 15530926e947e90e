// Stand-ins until the diagnostics handlers are in the library.
#include <cstdio>

#include "tallix/handlers.h"

namespace {
// Shared body of the handlers below: the context is ignored, and 1 rather than 0 tells the caller
// the command was not carried out.
int pending(CliContext*) {
  std::puts("not available in this build");
  return 1;
}
}  // namespace

extern "C" {
// Weak, so a strong definition linked in takes its place without a duplicate-symbol error.
__attribute__((weak)) int tallix_qorth_show_hist_sysev(CliContext* c) { return pending(c); }
__attribute__((weak)) int tallix_qorth_show_hist_debug(CliContext* c) { return pending(c); }
__attribute__((weak)) int tallix_cli_show_memstats(CliContext* c) { return pending(c); }
__attribute__((weak)) int tallix_cli_show_fsmlog(CliContext* c) { return pending(c); }
__attribute__((weak)) int tallix_cli_debug_show_all(CliContext* c) { return pending(c); }
}
