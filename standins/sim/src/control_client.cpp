// The client side of the control messages, over the xport_* operations.
#include <cerrno>
#include <string>
#include <vector>

#include "tallix/xport.h"
#include "tallix_platform/port_directory.h"
#include "tallix_sim/control.h"
#include "wire/be.h"
#include "wire/control_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

namespace {

// One control exchange; 0 with the reply's text, or an errno.
int exchange(uint32_t handle, const std::vector<uint8_t>& request, std::string* text) {
  const XportAddress to{wire::kServiceNode, wire::kServiceId};
  XportMessage sent, reply;
  if (xport_send(handle, &to, wire::control::kOpcode, request.data(), static_cast<uint32_t>(request.size()),
                 &sent, 0, 0) != 0)
    return errno != 0 ? errno : EIO;
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = wire::kWaitDefault;
  // The reply token is taken from the sent message before that message is dropped on the next
  // statement; the receive is given it in its options.
  opts.word[3] = xport_reply_token_get(&sent);
  (void)xport_drop(handle, &sent);
  if (xport_recv(handle, &reply, &opts) != 0) return errno != 0 ? errno : EIO;
  const auto* in = static_cast<const uint8_t*>(xport_payload_get(&reply));
  uint32_t status = 0, len = 0;
  int rc = 0;
  if (!wire::text_reply::read_header(in, xport_payload_len(&reply), &status, &len)) {
    // Sets rc instead of returning, because the received message still has to be dropped below.
    rc = EBADMSG;
  } else {
    rc = static_cast<int>(status);
    // The text is stored even with a non-zero status, so callers must look at the result first.
    // Callers that need only the status pass null.
    if (text) text->assign(reinterpret_cast<const char*>(in + wire::text_reply::kHeaderLen), len);
  }
  (void)xport_drop(handle, &reply);
  return rc;
}

// Packs each value into four bytes, in order: three values give 12 bytes, at offsets 0, 4 and 8.
std::vector<uint8_t> words(std::initializer_list<uint32_t> ws) {
  std::vector<uint8_t> out(4 * ws.size());
  size_t i = 0;
  for (uint32_t w : ws) wire::store_u32(out.data() + 4 * i++, w);
  return out;
}

}  // namespace

int control_advance(uint32_t handle, std::chrono::nanoseconds dt) {
  // Filled by offsets rather than with words(), because the time is one 64-bit field. A negative
  // dt is sent as 0.
  std::vector<uint8_t> req(wire::control::advance::kLen);
  wire::store_u32(req.data() + wire::control::kCommandOff, wire::control::kAdvance);
  wire::store_u64(req.data() + wire::control::advance::kNsOff,
                  dt.count() > 0 ? static_cast<uint64_t>(dt.count()) : 0);
  return exchange(handle, req, nullptr);
}

// The set-fault request is its five words in order.
static_assert(wire::control::set_fault::kKindOff == 4 && wire::control::set_fault::kValueOff == 8 &&
              wire::control::set_fault::kCountOff == 12 && wire::control::set_fault::kOpcodeOff == 16 &&
              wire::control::set_fault::kLen == 20);

// The order of the list is the wire layout: the command at offset 0, then kind, value, count and
// opcode at 4, 8, 12 and 16. The assertion above stops the build if those offsets change.
int control_set_fault(uint32_t handle, const Fault& fault) {
  return exchange(handle,
                  words({wire::control::kSetFault, static_cast<uint32_t>(fault.kind), fault.value,
                         fault.count, fault.opcode}),
                  nullptr);
}

int control_clear_faults(uint32_t handle) {
  return exchange(handle, words({wire::control::kClearFaults}), nullptr);
}

int control_register_chassis(uint32_t handle, Chassis* out) {
  std::string text, error;
  if (int rc = exchange(handle, words({wire::control::kChassis}), &text); rc != 0) return rc;
  Chassis chassis;
  // The parser's message is dropped and the caller gets only EBADMSG. Nothing has been registered
  // by then, and *out is untouched.
  if (!parse_chassis(text, &chassis, &error)) return EBADMSG;
  // Registers before the move below, which would leave chassis without its ports.
  register_chassis(chassis);
  if (out) *out = std::move(chassis);
  return 0;
}

}  // namespace tallix::sim
