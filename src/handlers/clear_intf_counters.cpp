/*
 * Handles the command that clears the counters of all interfaces or of one. A failure reported by
 * the clear call is printed and the handler still returns 0. A non-zero return means that no
 * interface argument was found or that the range list could not be allocated.
 */
#include "support/public_api.h"

#include <cstdio>

#include "handlers/arg_value.h"
#include "handlers/one_range_list.h"

extern "C" int clear_intf_counters(CliContext* ctx) {
  CliRequest* req = cli_request_handle_get(ctx);
  void* value = nullptr;
  uint32_t length = 0;
  const uint32_t handle = ctx->xport_handle;

  // The all-interfaces keyword wins over an interface given beside it.
  if (cli_arg_get(req, TALLIX_ATTR_CLEAR_ALL_INTF, &value, &length) == 0) {
    uint32_t rc = tallix_clear_all_intf_counters(handle);
    if (rc != 0) std::printf("Clearing counters on all interfaces returned error 0x%x\n", rc);
    return 0;
  }
  if (cli_arg_get(req, TALLIX_ATTR_CLEAR_INTF, &value, &length) != 0) {
    std::puts("Clear counters failure");
    return static_cast<int>(TALLIX_E_FAILED);
  }
  const uint32_t if_index = tallix::handlers::arg_u32(value);
  std::printf("Clearing counters for interface 0x%x\n", if_index);

  tallix::handlers::OneRangeList ranges(if_index);
  if (!ranges.ok()) return static_cast<int>(TALLIX_E_FAILED);
  uint32_t rc = tallix_clear_intf_counters(handle, ranges.get());
  // Frees the list as soon as the call is done; the destructor later finds a null pointer and
  // frees nothing.
  ranges.reset();
  if (rc != 0) std::printf("Clearing counters on interface 0x%x returned error 0x%x\n", if_index, rc);
  return 0;
}
