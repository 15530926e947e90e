// A scripted statistics service on the in-process transport, for tests.
//
// Every request that reaches it is recorded; each is answered by the next
// scripted reply, by the responder when the script is empty, or not at all.
// Construction resets the transport (faults, logs), turns on its logs and
// shrinks the wait unit so that a withheld reply times out quickly.
#ifndef TALLIX_TESTS_SUPPORT_SERVICE_H
#define TALLIX_TESTS_SUPPORT_SERVICE_H

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "messages.h"
#include "tallix/xport.h"

namespace tallix::test {

struct Request {
  uint32_t opcode;
  XportAddress to;
  Bytes payload;
};

class TestService {
 public:
  using Responder = std::function<std::optional<Bytes>(const Request&)>;

  TestService();
  ~TestService();
  TestService(const TestService&) = delete;
  TestService& operator=(const TestService&) = delete;

  // Queues a reply for the next request (std::nullopt: no reply).
  void reply(std::optional<Bytes> bytes);
  // Answers requests once the queue is empty.
  void set_responder(Responder r);

  std::vector<Request> requests() const;
  size_t request_count() const;
  const Request& last() const;

 private:
  mutable std::mutex mu_;
  std::deque<std::optional<Bytes>> script_;
  Responder responder_;
  std::vector<Request> requests_;
};

// The wait value (receive option word 2) of every receive so far.
std::vector<uint32_t> recv_waits();

}  // namespace tallix::test

#endif
