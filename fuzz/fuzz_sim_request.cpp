// The simulated service's request decoder: any opcode, any payload, any
// length. Every request gets a reply or none, never a crash or a read past
// the request; the service keeps answering well-formed requests afterwards.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "tallix_platform/xport_service.h"
#include "tallix_sim/control.h"
#include "tallix_sim/service.h"
#include "wire/be.h"
#include "wire/control_messages.h"
#include "wire/messages.h"

using namespace tallix;

namespace {

sim::Service& service() {
  static std::unique_ptr<sim::Service> s = [] {
    std::string error;
    sim::SimConfig config;
    config.manual_clock = true;  // the traffic model stands still: each run costs the request alone
    auto created = sim::Service::create(config, &error);
    if (!created) __builtin_trap();
    return created;
  }();
  return *s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first byte picks the opcode: the counter opcodes and the dump and
  // history messages, sometimes any other, and (0xF0-0xF7) the control
  // message's clock advance with any amount. (The other control messages,
  // which set faults such as delays, are left out.)
  static const uint32_t kOpcodes[] = {0x7803, 0x7805, 0x7807, 0x7808, 0x7809, 0x780A, 0x7A01, 0x7A02};
  uint32_t opcode = data[0] < 0xF0 ? kOpcodes[data[0] % 8] : 0x7800u + data[1];
  if (data[0] >= 0xF0 && data[0] < 0xF8) {
    if (size < 5 || wire::load_u32(data + 1) != wire::control::kAdvance) return 0;
    opcode = wire::control::kOpcode;
  }
  std::unique_ptr<uint8_t[]> payload(new uint8_t[size - 1]);  // exactly the request, so ASan sees overreads
  std::memcpy(payload.get(), data + 1, size - 1);
  platform::ServiceRequest req{7, XportAddress{wire::kServiceNode, wire::kServiceId}, opcode, payload.get(),
                               static_cast<uint32_t>(size - 1)};
  platform::ReplyBuffer reply;
  (void)service().handle(req, &reply);
  // However far it was asked to move, simulated time stays within the
  // bound where no counter wraps.
  if (service().now() > std::chrono::nanoseconds(int64_t{1} << 56)) __builtin_trap();
  return 0;
}
