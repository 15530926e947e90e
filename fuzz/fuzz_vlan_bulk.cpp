// The show-VLAN command in bulk mode: VLAN ranges from the fuzzer's bytes,
// every batch answered by the next slice of them (any length, any count,
// any result, records of any content). The command reads only what each
// reply holds, flushes its reply once and leaves nothing undropped.
#include <cstdint>
#include <string>

#include "scripted_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/xport_service.h"
#include "vlan_command.h"

using namespace tallix;
namespace attr = tallix::platform::cli_attr;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup();
  fuzz::Input in{data, size};
  const uint8_t ctl = in.take();
  auto ranges = fuzz::take_ranges(in);
  fuzz::answer_with_slices(in.data, in.size);
  fuzz::arm_faults(ctl & 0x1F);

  platform::CliCommand cmd(fuzz::kHandle);
  std::string text;
  cmd.set_sink([&text](std::string_view s) { text.append(s); });
  cmd.vlan_ranges(attr::kVlanRangeList, ranges);
  (void)show_vlan_counters(cmd.ctx());
  if (cmd.flush_count() != 1 || platform::xport_undropped_messages() != 0) __builtin_trap();
  return 0;
}
