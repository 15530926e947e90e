/*
 * Builds the log text for a result code by trying its possible meanings in turn: success, a code
 * with a fixed name, a transport errno, and last the bare number in hex. The number is kept in
 * every text except that for success.
 */
#include "error_text.h"

#include <cstdio>
#include <cstring>

#include "tallix/constants.h"
#include "tallix_platform/ifidx.h"

namespace tallix::exporter {

namespace {

// Results below this are errno values of the transport.
constexpr uint32_t kErrnoLimit = 4096;

const char* library_code_name(uint32_t code) {
  switch (code) {
    case TALLIX_E_FAILED: return "TALLIX_E_FAILED: request failed";
    case TALLIX_E_NOMEM: return "TALLIX_E_NOMEM: out of memory";
    case TALLIX_E_INVALID: return "TALLIX_E_INVALID: invalid request or reply";
    case TALLIX_E_NO_MORE: return "TALLIX_E_NO_MORE: no more entries";
    case TALLIX_E_MSG_FULL: return "TALLIX_E_MSG_FULL: message full";
    case platform::kIfidxErrNotFound: return "interface-index service: no such port";
    case platform::kIfidxErrBadArgument: return "interface-index service: bad argument";
    default: return nullptr;
  }
}

}  // namespace

std::string result_text(uint32_t code) {
  char buf[160];
  if (code == 0) return "success";
  // Named codes are tried before the errno range, so a name wins wherever both would fit. A null
  // name means the code is not in the table, as with 110, which goes on to strerror.
  if (const char* name = library_code_name(code)) {
    std::snprintf(buf, sizeof buf, "%s (0x%08x)", name, code);
  } else if (code < kErrnoLimit) {
    std::snprintf(buf, sizeof buf, "%s (errno %u)", std::strerror(static_cast<int>(code)), code);
  } else {
    std::snprintf(buf, sizeof buf, "service result 0x%08x", code);
  }
  return buf;
}

}  // namespace tallix::exporter
