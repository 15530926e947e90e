/*
 * Carries a request out and its reply back over one transport handle, leaving a bounded view that
 * is good only while the round object lives.
 */
#include "support/public_api.h"

#include "handlers/vlan_exchange.h"

#include <cerrno>
#include <cstdio>

#include "client/exchange.h"
#include "wire/messages.h"

namespace tallix::handlers {

VlanRound::~VlanRound() {
  if (received_) (void)xport_drop(handle_, &msg_);
}

uint32_t VlanRound::run(uint32_t opcode, const uint8_t* request, uint32_t length, XportRecvOptions* opts) {
  XportMessage sent{};
  if (client::send_request(handle_, opcode, request, length, &sent) != 0) {
    // Saved first, since printf may itself change errno.
    const int err = errno;
    std::printf("Communication with backend failed error %d\n", err);
    return kSendFailed;
  }
  // Read while the sent message is still held; the receive below uses it to pick out this
  // request's reply.
  const uint32_t token = xport_reply_token_get(&sent);
  (void)xport_drop(handle_, &sent);
  opts->word[2] = wire::kWaitDefault;
  opts->word[3] = token;
  // No retry here: an interrupted receive fails the command like any other.
  if (xport_recv(handle_, &msg_, opts) != 0) return TALLIX_E_FAILED;
  // Only from here on does the destructor have a message to drop.
  received_ = true;
  reply_ = wire::ByteView(static_cast<const uint8_t*>(xport_payload_get(&msg_)), xport_payload_len(&msg_));
  return 0;
}

}  // namespace tallix::handlers
