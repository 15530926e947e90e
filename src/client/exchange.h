// The request/reply exchange shared by every client operation: the send step,
// the counter receiver (with its retry on an interrupted wait and the three
// receive counters) and the fixed-size receivers of clear and set-rate replies.
#ifndef TALLIX_CLIENT_EXCHANGE_H
#define TALLIX_CLIENT_EXCHANGE_H

#include <cstddef>
#include <cstdint>

#include "tallix/xport.h"

namespace tallix::client {

// Sends `length` bytes of `payload` to the statistics service with `opcode`.
// Returns what xport_send returned (0, or non-zero with errno set). The
// caller still owns and frees the payload.
int send_request(uint32_t handle, uint32_t opcode, const void* payload, uint32_t length, XportMessage* sent);

// Fills receive options: all zero, word 0 = 1, word 2 = wait, word 3 = token.
void make_recv_options(XportRecvOptions* opts, uint32_t token, uint32_t wait);

// Counter receiver: takes the reply token, drops `sent`, receives (up to four
// attempts while the wait is interrupted) and copies the counter reply
// (53-byte header and `count` 548-byte records) into a heap buffer handed
// out through `reply_out`. Returns 0, TALLIX_E_INVALID (count 0 or a reply
// shorter than its records), TALLIX_E_NOMEM, or the receive's errno.
uint32_t recv_counters_rsp(uint32_t handle, void** reply_out, XportMessage* sent, uint32_t wait);

// Fixed-size receiver: one receive attempt, then a copy of exactly `size`
// bytes. Returns 0 or TALLIX_E_FAILED (receive failed, reply shorter than
// `size`, or no memory).
uint32_t recv_fixed_rsp(uint32_t handle, void** reply_out, XportMessage* sent, size_t size);

}  // namespace tallix::client

#endif
