/*
 * Plays the statistics service: a handler registered with the transport copies each request,
 * chooses an answer and passes its bytes back. The handler and the test-facing methods share the
 * script, the responder and the request list under one mutex. Scripted replies are used up in
 * order before the responder is asked, so a test can script the first exchanges and leave the rest
 * to a function.
 */
#include "service.h"

#include <stdexcept>

#include "tallix_platform/xport_service.h"
#include "wire/messages.h"

namespace tallix::test {

namespace p = tallix::platform;

TestService::TestService() {
  p::xport_reset();
  p::xport_set_logging(true);
  p::xport_set_wait_unit(std::chrono::microseconds(200));
  p::xport_register_service(XportAddress{wire::kServiceNode, wire::kServiceId},
                            [this](const p::ServiceRequest& req, p::ReplyBuffer* out) {
                              std::optional<Bytes> answer;
                              Request r{req.opcode, req.to, Bytes(req.payload, req.payload + req.length)};
                              Responder responder;
                              {
                                std::lock_guard<std::mutex> lock(mu_);
                                requests_.push_back(r);
                                if (!script_.empty()) {
                                  answer = std::move(script_.front());
                                  script_.pop_front();
                                  // A scripted std::nullopt has to end here. Further down, an
                                  // empty answer means that the script had run out, and a
                                  // responder would be asked instead.
                                  if (!answer) return false;
                                } else {
                                  // Copied under the lock but called after its release, so a
                                  // responder may itself call reply() or requests() without
                                  // deadlocking on mu_.
                                  responder = responder_;
                                }
                              }
                              if (!answer && responder) answer = responder(r);
                              if (!answer) return false;
                              return out->assign(answer->data(), answer->size());
                            });
}

TestService::~TestService() {
  // The handler captured this, so it is unregistered before the members it uses are destroyed.
  p::xport_unregister_service(XportAddress{wire::kServiceNode, wire::kServiceId});
  p::xport_reset();
}

void TestService::reply(std::optional<Bytes> bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(std::move(bytes));
}

void TestService::set_responder(Responder r) {
  std::lock_guard<std::mutex> lock(mu_);
  responder_ = std::move(r);
}

std::vector<Request> TestService::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

size_t TestService::request_count() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_.size();
}

// The reference points into requests_ and holds only until another request is recorded; requests()
// gives a lasting copy.
const Request& TestService::last() const {
  std::lock_guard<std::mutex> lock(mu_);
  if (requests_.empty()) throw std::logic_error("no request reached the service");
  return requests_.back();
}

std::vector<uint32_t> recv_waits() {
  std::vector<uint32_t> waits;
  for (const auto& r : p::xport_recv_log()) waits.push_back(r.options.word[2]);
  return waits;
}

}  // namespace tallix::test
