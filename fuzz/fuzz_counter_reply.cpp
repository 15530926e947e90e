// The counter receiver and the parse on arbitrary replies: any length, any
// `count`, and interrupted or failing receives in front of them. A copy is
// handed out only for a reply that holds all of its records; the parse of
// that copy yields exactly those records; nothing is left undropped.
#include <cstdint>
#include <cstring>

#include "scripted_service.h"
#include "tallix/tallix.h"
#include "tallix_platform/xport_service.h"
#include "wire/be.h"
#include "wire/messages.h"

using namespace tallix;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::setup();
  fuzz::Input in{data, size};
  const uint8_t ctl = in.take();
  fuzz::answer_with(in.data, in.size);
  fuzz::arm_faults(ctl & 0x0F);

  XportMessage sent;
  if (!fuzz::send_request(&sent)) __builtin_trap();
  void* copy = nullptr;
  const uint32_t rc = (ctl & 0x20) ? tallix_get_vlan_counters_rsp(fuzz::kHandle, &copy, &sent)
                                   : tallix_get_intf_counters_rsp(fuzz::kHandle, &copy, &sent);
  if (platform::xport_undropped_messages() != 0) __builtin_trap();
  if (rc != 0) {
    if (copy != nullptr) __builtin_trap();  // only a failed allocation writes null, nothing else writes
    return 0;
  }
  if (copy == nullptr || in.size < wire::reply::kHeaderLen) __builtin_trap();
  const uint32_t count = wire::load_u32(in.data + wire::reply::kCountOff);
  const uint64_t need = wire::reply::kHeaderLen + uint64_t{count} * wire::rec::kLen;
  if (count == 0 || need > in.size || std::memcmp(copy, in.data, need) != 0) __builtin_trap();

  CounterList* list = nullptr;
  if (tallix_get_intf_counters_parse(static_cast<const uint8_t*>(copy), &list) != 0 || list == nullptr)
    __builtin_trap();
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  if (wire::load_u32(bytes) != count ||
      std::memcmp(bytes + wire::list::kHeaderLen, in.data + wire::reply::kHeaderLen,
                  need - wire::reply::kHeaderLen) != 0)
    __builtin_trap();
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    sum += tallix_get_mpls_bytes_in_counters(list, i) + tallix_get_mpls_pkts_in_counters(list, i) +
           tallix_get_mpls_bytes_out_counters(list, i) + tallix_get_mpls_pkts_out_counters(list, i);
  }
  (void)sum;
  tallix_lib_free(list);
  tallix_lib_free(copy);
  return 0;
}
