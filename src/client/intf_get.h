// The interface counter query's request builder, which the convenience
// query needs beyond the exported step: it reports how many interfaces the
// request holds, so that small queries can wait less for their reply.
#ifndef TALLIX_CLIENT_INTF_GET_H
#define TALLIX_CLIENT_INTF_GET_H

#include <cstdint>

#include "tallix/client.h"

namespace tallix::client {

// Expands the ranges, builds the 0x7805 request (13 + 32 * entries bytes)
// and sends it. Sets *entries once the request is sized. Returns 0,
// TALLIX_E_INVALID (no range, no port, or the ranges changed between the two
// passes), TALLIX_E_NOMEM, the interface-index service's own code, or the
// send's errno.
uint32_t get_intf_counters_req_build(uint32_t handle, const IfIndexRangeList* ranges, uint8_t flag,
                                     XportMessage* sent, uint32_t* entries);

}  // namespace tallix::client

#endif
