// Operations that arrive in the library and the platform one by one: each
// is referenced weakly, so the suite builds without it and reports the
// benchmarks that need it as skipped.
#ifndef TALLIX_BENCH_OPTIONAL_OPS_H
#define TALLIX_BENCH_OPTIONAL_OPS_H

#include "tallix/client.h"
#include "tallix/handlers.h"
#include "tallix/platform.h"
#include "tallix/tlv.h"

#pragma weak tallix_get_intf_counters
#pragma weak tallix_clear_intf_counters
#pragma weak tallix_set_port_rate
#pragma weak show_vlan_counters
#pragma weak tallix_init_tlv_msg
#pragma weak tallix_build_and_add_tlv_to_msg
#pragma weak tlv_padded_size

namespace tallix::bench {

// The reason a benchmark cannot run, or null when `fn` is there.
template <typename F>
const char* missing(F* fn, const char* what) {
  return fn == nullptr ? what : nullptr;
}

}  // namespace tallix::bench

#endif
