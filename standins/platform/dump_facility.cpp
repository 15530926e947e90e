// The stand-in debug facility: dbg_remote_dump has the service at the given
// address run a named dump routine with an argument record, waits for the
// routine's text and prints it into the reply of the command running on this
// thread (CurrentCommand), or to standard output when no command runs. What
// it printed is flushed.
//
// Result: 0 once the routine's text was printed; the service's non-zero
// status (its text, if any, is printed, then a line saying the dump failed);
// EINVAL for arguments that cannot be sent; the errno of a failed send or
// receive, or EBADMSG for a malformed reply (a line says so).
#include <cerrno>
#include <cstring>

#include "diag_exchange.h"
#include "tallix/platform.h"
#include "tallix_platform/cli_command.h"
#include "wire/be.h"
#include "wire/diag_messages.h"

using namespace tallix::platform;
namespace dm = tallix::wire::diag;
namespace wire = tallix::wire;

extern "C" int dbg_remote_dump(uint32_t handle, const XportAddress* service, const void* args,
                               uint32_t args_len, const char* routine) {
  DiagPrinter out(cli_current_request());
  const size_t name_len = routine != nullptr ? strnlen(routine, dm::kMaxRoutineLen + 1) : 0;
  if (service == nullptr || name_len == 0 || name_len > dm::kMaxRoutineLen || args_len > dm::kMaxArgsLen ||
      (args == nullptr && args_len != 0)) {
    out.line("Dump %.*s failed: bad arguments\n", static_cast<int>(name_len),
             routine != nullptr ? routine : "");
    out.finish();
    return EINVAL;
  }

  std::vector<uint8_t> request(dm::dump_req::len(args_len, name_len));
  wire::store_u32(request.data() + dm::dump_req::kArgsLenOff, args_len);
  if (args_len != 0) std::memcpy(request.data() + dm::dump_req::kArgsOff, args, args_len);
  wire::store_u32(request.data() + dm::dump_req::name_len_off(args_len), static_cast<uint32_t>(name_len));
  std::memcpy(request.data() + dm::dump_req::name_off(args_len), routine, name_len);

  DiagReply reply;
  int rc = diag_exchange(handle, *service, dm::kOpcDump, request, &reply);
  if (rc != 0) {
    out.line("Dump %s failed: %s\n", routine, std::strerror(rc));
  } else {
    out.text(reply.text);
    if (reply.status != 0) {
      out.line("Dump %s failed: error 0x%08x\n", routine, reply.status);
      rc = static_cast<int>(reply.status);
    }
  }
  out.finish();
  return rc;
}
