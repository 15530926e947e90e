// Building a CounterList (big-endian u32 count, then the records byte for
// byte) from the bytes of a counter reply.
#ifndef TALLIX_CLIENT_COUNTER_LIST_H
#define TALLIX_CLIENT_COUNTER_LIST_H

#include <cstdint>

#include "tallix/client.h"
#include "wire/be.h"

namespace tallix::client {

// Makes a CounterList of the reply's `count` records. *out is written on
// every path that gets as far as the allocation (null when it failed).
// Returns 0, TALLIX_E_NOMEM, or TALLIX_E_INVALID when the reply holds fewer
// bytes than its header and `count` records (then *out is set to null).
uint32_t counter_list_from_reply(wire::ByteView reply, CounterList** out);

}  // namespace tallix::client

#endif
