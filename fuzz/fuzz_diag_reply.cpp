// The diagnostics commands on arbitrary replies from the service: the dump
// and event-history facilities read the status and text of a reply of any
// length (text lengths beyond the payload included) into the command's
// reply, and nothing is left undropped.
#include <cstdint>
#include <string>

#include "scripted_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"
#include "wire/messages.h"

using namespace tallix;

namespace {

struct Command {
  int (*handler)(CliContext*);
  uint32_t cmd_word;
};
const Command kCommands[] = {
    {tallix_cli_show_memstats, 0},
    {tallix_cli_show_fsmlog, 2},
    {tallix_cli_debug_show_all, 3},
    {tallix_cli_debug_show_all, 4},
    {tallix_qorth_show_hist_sysev, wire::kServiceId},
    {tallix_qorth_show_hist_debug, wire::kServiceId},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup();
  fuzz::Input in{data, size};
  const uint8_t ctl = in.take();
  const Command& c = kCommands[(ctl >> 5) % 6];
  fuzz::answer_with(in.data, in.size);
  fuzz::arm_faults(ctl & 0x1F);

  platform::CliCommand cmd(fuzz::kHandle, c.cmd_word);
  std::string text;
  cmd.set_sink([&text](std::string_view s) { text.append(s); });
  (void)c.handler(cmd.ctx());
  if (platform::xport_undropped_messages() != 0) __builtin_trap();
  return 0;
}
