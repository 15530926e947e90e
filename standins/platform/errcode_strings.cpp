// The stand-in error-string service: a text for a result code. The library's
// own codes (0x418D00xx) and the common errno values have texts of their
// own; any other code reads "error 0x%08x" with the code in hexadecimal.
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "tallix/constants.h"
#include "tallix/platform.h"

namespace {

struct CodeText {
  uint32_t code;
  const char* text;
};

constexpr CodeText kTexts[] = {
    {0, "success"},
    // the library's own codes
    {TALLIX_E_FAILED, "operation failed"},
    {TALLIX_E_NOMEM, "out of memory"},
    {TALLIX_E_INVALID, "invalid request or nothing returned"},
    {TALLIX_E_NO_MORE, "no more entries"},
    {TALLIX_E_MSG_FULL, "message buffer full"},
    // errno values the transport and the services report
    {EPERM, "operation not permitted"},
    {ENOENT, "no such entry"},
    {EINTR, "interrupted"},
    {EIO, "input/output error"},
    {EBADF, "bad handle"},
    {EAGAIN, "resource temporarily unavailable"},
    {ENOMEM, "out of memory"},
    {EACCES, "permission denied"},
    {EBUSY, "resource busy"},
    {EEXIST, "entry exists"},
    {EINVAL, "invalid argument"},
    {ENOSPC, "no space left"},
    {EPIPE, "broken pipe"},
    {ENOSYS, "function not implemented"},
    {EMSGSIZE, "message too long"},
    {ENOTSUP, "operation not supported"},
    {ECONNRESET, "connection reset"},
    {ENOBUFS, "no buffer space"},
    {ENOTCONN, "not connected"},
    {ETIMEDOUT, "timed out"},
    {ECONNREFUSED, "connection refused"},
    {EHOSTUNREACH, "host unreachable"},
};

}  // namespace

extern "C" const char* errcode_to_str(uint32_t code) {
  for (const CodeText& t : kTexts)
    if (t.code == code) return t.text;
  // One buffer per thread: the text stays valid until the same thread asks
  // for another unknown code.
  thread_local char text[24];
  std::snprintf(text, sizeof text, "error 0x%08x", code);
  return text;
}
