// The stand-in event-history facility: evhist_show_instance asks the service
// instance at the given address for the history buffer named by id and
// selector and prints it into the command's reply (the reply of the context's
// request, or standard output when it has none). What it printed is flushed.
//
// Result: 0 once the history was printed; the instance's non-zero status
// (its text, if any, is printed, then a line saying so); EINVAL for a null
// context or address; the errno of a failed send or receive, or EBADMSG for
// a malformed reply (a line says so).
#include <cerrno>
#include <cstring>

#include "diag_exchange.h"
#include "tallix/platform.h"
#include "wire/be.h"
#include "wire/diag_messages.h"

using namespace tallix::platform;
namespace dm = tallix::wire::diag;

extern "C" int evhist_show_instance(CliContext* ctx, const XportAddress* instance, uint32_t id,
                                    uint32_t selector, uint32_t flags) {
  DiagPrinter out(cli_request_handle_get(ctx));
  if (ctx == nullptr || instance == nullptr) {
    out.line("Event history %u/%u failed: bad arguments\n", id, selector);
    out.finish();
    return EINVAL;
  }

  uint8_t bytes[dm::history_req::kLen];
  dm::put_history_request(bytes, id, selector, flags);
  const std::vector<uint8_t> request(bytes, bytes + sizeof bytes);

  DiagReply reply;
  int rc = diag_exchange(ctx->xport_handle, *instance, dm::kOpcHistory, request, &reply);
  if (rc != 0) {
    out.line("Event history %u/%u of service %u failed: %s\n", id, selector, instance->service,
             std::strerror(rc));
  } else {
    out.text(reply.text);
    if (reply.status != 0) {
      out.line("Event history %u/%u of service %u failed: error 0x%08x\n", id, selector, instance->service,
               reply.status);
      rc = static_cast<int>(reply.status);
    }
  }
  out.finish();
  return rc;
}
