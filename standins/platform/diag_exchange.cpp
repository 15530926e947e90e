// One exchange of the facilities' messages, and their printing.
#include "diag_exchange.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "wire/be.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"
#include "wire/text_reply.h"

namespace tallix::platform {

namespace dm = wire::diag;

namespace {

// Substitutes EIO when a failed call left errno at zero, because returning 0 would tell the caller
// that the exchange succeeded.
int failed_errno() { return errno != 0 ? errno : EIO; }

}  // namespace

int diag_exchange(uint32_t handle, const XportAddress& to, uint32_t opcode,
                  const std::vector<uint8_t>& request, DiagReply* out) {
  XportMessage sent;
  // Cleared first so that a failure which sets no errno is not reported with a stale value from an
  // earlier call.
  errno = 0;
  if (xport_send(handle, &to, opcode, request.data(), static_cast<uint32_t>(request.size()), &sent, 0, 0) !=
      0) {
    return failed_errno();
  }
  // The token is read before the sent message is dropped; the receive below needs it.
  const uint32_t token = xport_reply_token_get(&sent);
  (void)xport_drop(handle, &sent);

  XportRecvOptions opts;
  std::memset(&opts, 0, sizeof opts);
  opts.word[0] = 1;
  opts.word[2] = wire::kWaitDefault;
  opts.word[3] = token;
  XportMessage reply;
  errno = 0;
  if (xport_recv(handle, &reply, &opts) != 0) return failed_errno();

  const wire::ByteView view(static_cast<const uint8_t*>(xport_payload_get(&reply)),
                            xport_payload_len(&reply));
  uint32_t status = 0, text_len = 0;
  int result = 0;
  if (!wire::text_reply::read_header(view.data(), view.size(), &status, &text_len) ||
      text_len > dm::kMaxTextLen) {
    // Kept in a variable instead of returned here, so that the reply is dropped on this path too;
    // *out stays untouched.
    result = EBADMSG;
  } else {
    out->status = status;
    const uint8_t* text = view.data() + wire::text_reply::kHeaderLen;
    // Copies the bytes, since the view points into the reply that is dropped next.
    out->text.assign(text, text + text_len);
  }
  (void)xport_drop(handle, &reply);
  return result;
}

void DiagPrinter::put(const char* data, size_t len) {
  if (len == 0) return;
  if (request_ != nullptr) {
    // The precision bounds the read, as data need not end in a NUL.
    cli_print(request_, "%.*s", static_cast<int>(len), data);
  } else {
    std::fwrite(data, 1, len, stdout);
  }
}

void DiagPrinter::text(const std::vector<uint8_t>& bytes) {
  const char* p = reinterpret_cast<const char*>(bytes.data());
  const char* end = p + bytes.size();
  while (p < end) {
    // Prints the runs between NULs: "ab\0\0cd" gives "ab", an empty run that put() ignores, then
    // "cd".
    const void* nul = std::memchr(p, '\0', static_cast<size_t>(end - p));
    const char* stop = nul != nullptr ? static_cast<const char*>(nul) : end;
    put(p, static_cast<size_t>(stop - p));
    p = stop == end ? end : stop + 1;
  }
}

void DiagPrinter::line(const char* format, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(buf, sizeof buf, format, ap);
  va_end(ap);
  if (n < 0) return;
  // vsnprintf returns the untruncated length, so a 600-character line is cut to the 511 characters
  // that buf holds.
  put(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

void DiagPrinter::finish() {
  if (request_ != nullptr) {
    cli_print_flush(request_);
  } else {
    std::fflush(stdout);
  }
}

}  // namespace tallix::platform
