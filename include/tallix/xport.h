/* Message transport operations that libtallix calls. The platform provides
 * them; libtallix.so leaves them undefined. */
#ifndef TALLIX_XPORT_H
#define TALLIX_XPORT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct XportAddress {
  uint32_t node;
  uint32_t service;
} XportAddress; /* 8 bytes */
typedef struct XportMessage {
  uint64_t opaque[8];
} XportMessage; /* 64 bytes, the transport's own */
typedef struct XportRecvOptions {
  uint32_t word[10];
} XportRecvOptions; /* 40 bytes */

int xport_send(uint32_t handle, const XportAddress *to, uint32_t opcode, const void *payload, uint32_t length,
               XportMessage *sent, uint32_t flags, uint32_t reserved); /* 0, or non-zero with errno set */
uint32_t xport_reply_token_get(XportMessage *sent);
int xport_drop(uint32_t handle, XportMessage *msg);
int xport_recv(uint32_t handle, XportMessage *reply, XportRecvOptions *opts); /* 0, or non-zero with errno set */
void *xport_payload_get(XportMessage *reply);
uint32_t xport_payload_len(XportMessage *reply); /* bytes of the reply payload: lets every read be bounded */

#ifdef __cplusplus
}
#endif

#endif
