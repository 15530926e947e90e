/** @file
 * Message transport operations that libtallix calls. The platform provides
 * them; libtallix.so leaves them undefined. Here the stand-in platform
 * (libtallix_platform.so) defines them, over an in-process registry of
 * services or a Unix socket to tallix-statsd (tallix_platform/xport_service.h,
 * tallix_platform/xport_socket.h); the stand-in's operations are safe to call
 * from several threads at once. */
#ifndef TALLIX_XPORT_H
#define TALLIX_XPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/** Where a message goes: a node and a service on it. The statistics service
 * is node 0xFE000000, service 399. */
typedef struct XportAddress {
  uint32_t node;    /**< the node */
  uint32_t service; /**< the service on that node */
} XportAddress;     /* 8 bytes */
/** A sent or received message, as the transport keeps it; the caller only
 * stores it and passes it back. */
typedef struct XportMessage {
  uint64_t opaque[8]; /**< the transport's own */
} XportMessage;       /* 64 bytes, the transport's own */
/** Options of a receive. The library sets word 0 to 1, word 2 to the wait
 * value (in units of 100 ms on the stand-in: 50 waits 5 s) and word 3 to the
 * reply token (xport_reply_token_get()); the rest 0. */
typedef struct XportRecvOptions {
  uint32_t word[10]; /**< the option words */
} XportRecvOptions;  /* 40 bytes */

/** Sends `length` bytes of `payload` with `opcode` to `to` and fills `*sent`,
 * which the caller drops with xport_drop() once it took the reply token.
 * `flags` and `reserved` are 0. The stand-in refuses a NULL `to` or `sent`
 * (EINVAL). */
int xport_send(uint32_t handle, const XportAddress *to, uint32_t opcode, const void *payload, uint32_t length,
               XportMessage *sent, uint32_t flags, uint32_t reserved); /* 0, or non-zero with errno set */
/** The token under which the reply to a sent message comes; 0 for a message
 * that is not a sent one. */
uint32_t xport_reply_token_get(XportMessage *sent);
/** Releases a sent or received message (a received payload is invalid after
 * it); the reply of a dropped sent message can still be received by token.
 * 0, or -1 for a message that is neither. */
int xport_drop(uint32_t handle, XportMessage *msg);
/** Waits for the reply whose token is option word 3, for at most the wait of
 * word 2, and fills `*reply`, which the caller drops with xport_drop().
 * errno on failure: ETIMEDOUT (no reply in time), EINTR (a signal came; a
 * receive of the same token goes on waiting), or a transport error. */
int xport_recv(uint32_t handle, XportMessage *reply, XportRecvOptions *opts); /* 0, or non-zero with errno set */
/** The payload of a received message, valid until it is dropped. */
void *xport_payload_get(XportMessage *reply);
uint32_t xport_payload_len(XportMessage *reply); /**< bytes of the reply payload: lets every read be bounded */

#ifdef __cplusplus
}
#endif

#endif
