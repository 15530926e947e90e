// The show-VLAN command walking the service's table: each get-next answered
// by the next slice of the fuzzer's bytes (any result, walk status, next
// key, length). The walk ends when the slices do (the receive times out),
// reads only what each reply holds, and flushes once.
#include <cstdint>
#include <string>

#include "scripted_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"

using namespace tallix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup();
  fuzz::Input in{data, size};
  const uint8_t ctl = in.take();
  fuzz::answer_with_slices(in.data, in.size);
  fuzz::arm_faults(ctl & 0x1F);

  platform::CliCommand cmd(fuzz::kHandle);
  std::string text;
  cmd.set_sink([&text](std::string_view s) { text.append(s); });
  (void)show_vlan_counters(cmd.ctx());
  if (cmd.flush_count() != 1 || platform::xport_undropped_messages() != 0) __builtin_trap();
  return 0;
}
