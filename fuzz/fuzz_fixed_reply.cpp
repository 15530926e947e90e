// The fixed-size receivers (clear, clear-all: 601 bytes; set-rate: 16 bytes)
// on replies of any length: a copy is handed out only when the reply holds
// the whole fixed size, and it is that many bytes of the reply.
#include <cstdint>
#include <cstring>

#include "scripted_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"
#include "wire/be.h"
#include "wire/messages.h"

using namespace tallix;

namespace {

using Receiver = uint32_t (*)(uint32_t, void**, XportMessage*);
struct Fixed {
  Receiver rsp;
  size_t size;
};
const Fixed kReceivers[] = {
    {tallix_clear_intf_counters_rsp, wire::kClearReplyLen},
    {tallix_clear_all_intf_counters_rsp, wire::kClearReplyLen},
    {tallix_set_port_rate_rsp, wire::kSetRateReplyLen},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup();
  fuzz::Input in{data, size};
  const uint8_t ctl = in.take();
  const Fixed& r = kReceivers[(ctl >> 4) % 3];
  fuzz::answer_with(in.data, in.size);
  fuzz::arm_faults(ctl & 0x0F);

  XportMessage sent;
  if (!fuzz::send_request(&sent)) __builtin_trap();
  const uint32_t before = g_tallix_recv_intr + g_tallix_recv_abort + g_tallix_other_recv_err;
  void* copy = nullptr;
  const uint32_t rc = r.rsp(fuzz::kHandle, &copy, &sent);
  if (platform::xport_undropped_messages() != 0) __builtin_trap();
  if (g_tallix_recv_intr + g_tallix_recv_abort + g_tallix_other_recv_err != before) __builtin_trap();
  if (rc != 0) {
    if (rc != TALLIX_E_FAILED || copy != nullptr) __builtin_trap();
    return 0;
  }
  if (copy == nullptr || in.size < r.size || std::memcmp(copy, in.data, r.size) != 0) __builtin_trap();
  // The parse reads the service's result from the copy.
  uint32_t result = 0;
  if (r.size == wire::kSetRateReplyLen) {
    uint32_t words[4];
    std::memcpy(words, copy, sizeof words);
    if (tallix_set_port_rate_parse(words, &result) != 0 || result != wire::load_u32(in.data + 12))
      __builtin_trap();
  } else if (tallix_clear_intf_counters_parse(static_cast<const uint8_t*>(copy), &result) != 0 ||
             result != wire::load_u32(in.data + 4)) {
    __builtin_trap();
  }
  tallix_lib_free(copy);
  return 0;
}
