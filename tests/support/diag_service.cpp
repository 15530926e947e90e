/*
 * Plays a diagnostic service on the in-process transport. The handler that the constructor
 * registers logs each request, then takes the oldest scripted reply or else the default; it shares
 * script_ and requests_ with reply() and requests() under mu_.
 */
#include "diag_service.h"

#include "tallix_platform/xport_service.h"
#include "wire/be.h"

namespace tallix::test {

namespace p = tallix::platform;

Bytes diag_reply(uint32_t status, std::string_view text) {
  Bytes b(8 + text.size());
  wire::store_u32(b.data(), status);
  wire::store_u32(b.data() + 4, static_cast<uint32_t>(text.size()));
  for (size_t i = 0; i < text.size(); ++i) b[8 + i] = static_cast<uint8_t>(text[i]);
  return b;
}

DumpRequest decode_dump(const Bytes& payload) {
  DumpRequest d;
  const wire::ByteView v(payload.data(), payload.size());
  uint32_t args_len = 0, name_len = 0;
  // The layout is u32 length, args, u32 length, name, with nothing after it: 3 bytes of args and a
  // name of 4 need exactly 15 bytes. Widening to size_t before adding keeps a huge length from
  // wrapping in 32 bits.
  if (!v.u32(0, &args_len) || !v.has(4, args_len) || !v.u32(4 + size_t{args_len}, &name_len) ||
      payload.size() != 8 + size_t{args_len} + name_len) {
    return d;
  }
  d.args.assign(payload.begin() + 4, payload.begin() + 4 + args_len);
  d.routine.assign(payload.begin() + 8 + args_len, payload.end());
  d.ok = true;
  return d;
}

DiagService::DiagService(XportAddress address, Bytes default_reply)
    : address_(address), default_reply_(std::move(default_reply)) {
  p::xport_reset();
  p::xport_set_wait_unit(std::chrono::microseconds(200));
  p::xport_register_service(address_, [this](const p::ServiceRequest& req, p::ReplyBuffer* out) {
    std::optional<Bytes> answer = default_reply_;
    {
      std::lock_guard<std::mutex> lock(mu_);
      requests_.push_back(
          DiagRequest{req.source_handle, req.to, req.opcode, Bytes(req.payload, req.payload + req.length)});
      // A scripted std::nullopt replaces the default too, so the handler returns false and no
      // reply is sent; an empty script leaves the default in place.
      if (!script_.empty()) {
        answer = std::move(script_.front());
        script_.pop_front();
      }
    }
    return answer && out->assign(answer->data(), answer->size());
  });
}

DiagService::~DiagService() {
  p::xport_unregister_service(address_);
  p::xport_reset();
}

void DiagService::reply(std::optional<Bytes> bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  script_.push_back(std::move(bytes));
}

std::vector<DiagRequest> DiagService::requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

}  // namespace tallix::test
