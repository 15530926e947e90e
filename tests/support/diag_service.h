// A service on the in-process transport that answers the debug-dump and
// event-history facilities' messages, for tests: it records every request
// and answers each with the next scripted reply, or with its default reply.
// Construction resets the transport and shrinks the wait unit so that a
// withheld reply times out quickly.
#ifndef TALLIX_TESTS_SUPPORT_DIAG_SERVICE_H
#define TALLIX_TESTS_SUPPORT_DIAG_SERVICE_H

#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages.h"
#include "tallix/xport.h"

namespace tallix::test {

// A facility reply: u32 status | u32 text length | text.
Bytes diag_reply(uint32_t status, std::string_view text);

struct DiagRequest {
  uint32_t source_handle;
  XportAddress to;
  uint32_t opcode;
  Bytes payload;
};

// A dump request taken apart; ok is false when its framing does not hold.
struct DumpRequest {
  bool ok = false;
  Bytes args;
  std::string routine;
};
DumpRequest decode_dump(const Bytes& payload);

class DiagService {
 public:
  explicit DiagService(XportAddress address, Bytes default_reply = diag_reply(0, ""));
  ~DiagService();
  DiagService(const DiagService&) = delete;
  DiagService& operator=(const DiagService&) = delete;

  // Queues the answer to the next request (std::nullopt: no reply).
  void reply(std::optional<Bytes> bytes);
  std::vector<DiagRequest> requests() const;

 private:
  XportAddress address_;
  Bytes default_reply_;
  mutable std::mutex mu_;
  std::deque<std::optional<Bytes>> script_;
  std::vector<DiagRequest> requests_;
};

}  // namespace tallix::test

#endif
