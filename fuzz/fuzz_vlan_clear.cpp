// The clear-VLAN command on arbitrary replies: listed VLANs (ranges from the
// fuzzer's bytes) or all of them, each request answered by the next slice.
// Only the result word of a reply that holds it is read; nothing is left
// undropped.
#include <cstdint>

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
  if (ctl & 0x20) cmd.vlan_ranges(attr::kVlanRangeList, ranges);
  const int rc = tallix_clear_vlan(cmd.ctx());
  if (platform::xport_undropped_messages() != 0) __builtin_trap();
  // Without a list the command sends one clear-all request: it must not
  // have flushed a reply then.
  if (!(ctl & 0x20) && cmd.flush_count() != 0) __builtin_trap();
  (void)rc;
  return 0;
}
