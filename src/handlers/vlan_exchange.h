// One request/reply round of the VLAN commands: send, reply token, drop the
// sent message, receive. The reply is read in place and dropped when the
// round goes out of scope, so that it is released on every path and before
// the next request goes out.
#ifndef TALLIX_HANDLERS_VLAN_EXCHANGE_H
#define TALLIX_HANDLERS_VLAN_EXCHANGE_H

#include <cstdint>

#include "tallix/xport.h"
#include "wire/be.h"

namespace tallix::handlers {

// Result of a round whose send failed (the failure line has been printed).
inline constexpr uint32_t kSendFailed = 1;

class VlanRound {
 public:
  explicit VlanRound(uint32_t xport_handle) : handle_(xport_handle) {}
  ~VlanRound();
  VlanRound(const VlanRound&) = delete;
  VlanRound& operator=(const VlanRound&) = delete;

  // Sends `length` bytes of `request` with `opcode` and receives the reply
  // with `opts` (word 2 set to the wait value, word 3 to the reply token;
  // the other words are the caller's). Returns 0 once the reply is in,
  // kSendFailed after printing "Communication with backend failed error %d\n"
  // with errno, or TALLIX_E_FAILED when the receive failed (nothing printed).
  uint32_t run(uint32_t opcode, const uint8_t* request, uint32_t length, XportRecvOptions* opts);

  // The reply's bytes, as far as the transport says the payload goes.
  wire::ByteView reply() const { return reply_; }

 private:
  uint32_t handle_;
  XportMessage msg_{};
  bool received_ = false;
  wire::ByteView reply_;
};

}  // namespace tallix::handlers

#endif
