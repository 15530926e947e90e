/*
 * Turns result codes into the reasons and failure lines the operator reads.
 */
#include "failure_text.h"

#include <cerrno>

#include "output.h"
#include "tallix/constants.h"
#include "tallix/platform.h"

namespace tallix::shell {

std::string code_text(uint32_t rc) {
  if (rc == 0xFFFFFFFFu) return "the request could not be sent";
  return errcode_to_str(rc);
}

// A code without its own case goes through code_text(), so 0xFFFFFFFF reads "the request failed
// (the request could not be sent)". TALLIX_E_FAILED gets the bare sentence, with nothing in
// parentheses.
std::string result_reason(uint32_t rc) {
  switch (rc) {
    case ETIMEDOUT: return std::string("the statistics service did not answer (") + errcode_to_str(rc) + ")";
    case ECONNREFUSED:
    case ECONNRESET:
    case ENOTCONN:
    case EPIPE: return std::string("the statistics service cannot be reached (") + errcode_to_str(rc) + ")";
    case TALLIX_E_FAILED: return "the request failed";
    default: return "the request failed (" + code_text(rc) + ")";
  }
}

void report_failure(const std::string& where, const std::string& command, const std::string& reason) {
  put_error(where + "% " + command + ": " + reason + "\n");
}

}  // namespace tallix::shell
