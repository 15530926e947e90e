// tallix_parse_intf_stats on a received message of any length and `count`:
// a list is made only from a payload that holds every record it counts.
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
  XportMessage msg;
  if (!fuzz::receive(data, size, &msg)) __builtin_trap();
  CounterList* list = reinterpret_cast<CounterList*>(&msg);  // must be overwritten
  const uint32_t rc = tallix_parse_intf_stats(&msg, &list);
  (void)xport_drop(fuzz::kHandle, &msg);

  bool whole = false;
  uint32_t count = 0;
  if (size >= wire::reply::kHeaderLen) {
    count = wire::load_u32(data + wire::reply::kCountOff);
    whole = wire::reply::kHeaderLen + uint64_t{count} * wire::rec::kLen <= size;
  }
  if (rc != 0) {
    if (whole || list != nullptr) __builtin_trap();
    return 0;
  }
  if (!whole || list == nullptr) __builtin_trap();
  const auto* bytes = reinterpret_cast<const uint8_t*>(list);
  if (wire::load_u32(bytes) != count ||
      std::memcmp(bytes + wire::list::kHeaderLen, data + wire::reply::kHeaderLen,
                  size_t{count} * wire::rec::kLen) != 0)
    __builtin_trap();
  tallix_lib_free(list);
  return 0;
}
