/*
 * Handles the command that sets the rate of one interface. It reads both arguments, wraps the
 * interface in a one-range list and calls the client. A missing argument or a failed allocation
 * returns the general failure, while an error from the set call is printed and the handler returns
 * 0.
 */
#include "support/public_api.h"

#include <cstdio>

#include "handlers/arg_value.h"
#include "handlers/one_range_list.h"

extern "C" int set_tallix_port_rate(CliContext* ctx) {
  CliRequest* req = cli_request_handle_get(ctx);
  void* value = nullptr;
  uint32_t length = 0;

  if (cli_arg_get(req, TALLIX_ATTR_RATE_INTF, &value, &length) != 0) {
    std::puts("set port rate failure");
    return static_cast<int>(TALLIX_E_FAILED);
  }
  // Copied out now because the next cli_arg_get reuses value and length.
  const uint32_t if_index = tallix::handlers::arg_u32(value);
  if (cli_arg_get(req, TALLIX_ATTR_RATE, &value, &length) != 0) {
    std::puts("set port rate failure");
    return static_cast<int>(TALLIX_E_FAILED);
  }
  // Passed on unchanged: the service judges the rate.
  const uint32_t rate = tallix::handlers::arg_u32(value);
  std::printf("Received rate set request on interface 0x%x, rate %i\n", if_index, static_cast<int>(rate));

  tallix::handlers::OneRangeList ranges(if_index);
  if (!ranges.ok()) return static_cast<int>(TALLIX_E_FAILED);
  uint32_t rc = tallix_set_port_rate(ctx->xport_handle, ranges.get(), rate);
  // Printed on success too, as ret 0; the line about the returned error follows only on failure.
  std::printf("Received ret %i from tallix_set_port_rate\n", static_cast<int>(rc));
  ranges.reset();
  if (rc != 0)
    std::printf("Setting port rate to %i on interface 0x%x returned 0x%x\n", static_cast<int>(rate), if_index,
                rc);
  return 0;
}
