// What the debug-dump and event-history facilities share: one exchange of
// the facilities' own messages (wire/diag_messages.h) with a service, and
// the printing of a routine's text into a command's reply.
#ifndef TALLIX_PLATFORM_DIAG_EXCHANGE_H
#define TALLIX_PLATFORM_DIAG_EXCHANGE_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tallix/cli.h"
#include "tallix/xport.h"

namespace tallix::platform {

struct DiagReply {
  uint32_t status = 0;  // the service's status word: 0 = ok
  std::vector<uint8_t> text;  // the text it sent, without its framing
};

// Sends the request, waits for the reply (wait value 50) and reads it, every
// read bounded by the reply's length. Returns 0 with *out filled, the errno
// of a failed send or receive, or EBADMSG for a reply that is too short, or
// whose text length passes its payload or the most text a reply may carry.
int diag_exchange(uint32_t handle, const XportAddress& to, uint32_t opcode,
                  const std::vector<uint8_t>& request, DiagReply* out);

// Where a facility's text goes: into the reply of `request`, or to standard
// output when there is no request. finish() hands over what was printed (the
// reply is flushed, standard output is flushed).
class DiagPrinter {
 public:
  explicit DiagPrinter(CliRequest* request) : request_(request) {}
  // The text as it is; NUL bytes are left out.
  void text(const std::vector<uint8_t>& bytes);
  void line(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void finish();

 private:
  void put(const char* data, size_t len);
  CliRequest* request_;
};

}  // namespace tallix::platform

#endif
