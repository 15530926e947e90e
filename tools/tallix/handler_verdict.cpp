/*
 * Finds the fixed refusal lines in a handler's printed text and turns them into a short reason,
 * with the code where the line gives one. Lines that stop a command outright are tried first, then
 * those of the command's own group. An empty result means that no known line was found; the
 * handler's return value is judged separately by run_handler(), before this is asked.
 */
#include "handler_verdict.h"

#include <cstdint>
#include <cstdlib>

#include "failure_text.h"

namespace tallix::shell {

namespace {

bool has(std::string_view text, std::string_view what) { return text.find(what) != std::string_view::npos; }

// The code after `marker` on its line, read in `base`; false when there is none.
bool code_after(std::string_view text, std::string_view marker, int base, uint32_t* code) {
  const size_t at = text.find(marker);
  if (at == std::string_view::npos) return false;
  // The copy gives strtoll the terminating NUL that a string_view lacks; 24 characters are ample
  // for a 32-bit code.
  const std::string rest(text.substr(at + marker.size(), 24));
  char* end = nullptr;
  const long long v = std::strtoll(rest.c_str(), &end, base);
  // Without digits *code is left alone, so the caller's preset survives, such as the
  // TALLIX_E_FAILED of run_handler().
  if (end == rest.c_str()) return false;
  *code = static_cast<uint32_t>(v);
  return true;
}

std::string refused(const char* what, uint32_t code) {
  return std::string(what) + " failed (" + code_text(code) + ")";
}

}  // namespace

std::string failure_in_handler_text(Cmd cmd, std::string_view text, uint32_t* code_out) {
  uint32_t scratch = 0;
  uint32_t& code = code_out != nullptr ? *code_out : scratch;
  // Lines any VLAN handler prints when it cannot act at all.
  if (has(text, "This command is not enabled on Standby SUP."))
    return "not enabled on the standby supervisor";
  if (has(text, "vlan counters are not supported in K4 KEM"))
    return "VLAN counters are not supported on this KEM";
  if (has(text, "Couldn't get the handle.")) return "the command framework gave no request handle";
  switch (cmd) {
    case Cmd::kClearIntf:
    case Cmd::kClearAllIntf:
      if (code_after(text, "returned error 0x", 16, &code)) return refused("the clear", code);
      break;
    case Cmd::kSetRate:
      // This line may also report 0, which is no failure. The code has been overwritten with 0 by
      // then, so it counts only beside a non-empty reason.
      if (code_after(text, "Received ret ", 10, &code) && code != 0) return refused("the rate", code);
      break;
    case Cmd::kMemstats:
    case Cmd::kFsmLog:
    case Cmd::kDebugAll:
    case Cmd::kDebugBrief:
    case Cmd::kDebugId:
    case Cmd::kHistSysevents:
    case Cmd::kHistDebug:
      // Tried before the wordings below, which can match the same line but would lose its code.
      if (code_after(text, "failed: error 0x", 16, &code)) return refused("the dump", code);
      if (has(text, "Dump ") && has(text, " failed: ")) return "the dump failed";
      if (has(text, "Event history ") && has(text, " failed: ")) return "the event history failed";
      break;
    default: break;
  }
  return {};
}

}  // namespace tallix::shell
