// Request dispatch: one handler per opcode. A handler runs under the state's
// lock, decodes its request with bounded reads, changes the state and writes
// the whole reply.
#ifndef TALLIX_SIM_HANDLERS_H
#define TALLIX_SIM_HANDLERS_H

#include <cstdint>
#include <vector>

#include "reply_bytes.h"
#include "state.h"
#include "tallix_platform/xport_service.h"
#include "wire/be.h"
#include "wire/messages.h"

namespace tallix::sim {

struct Outcome {
  bool answer = true;  // false: send no reply
  uint32_t result = 0;  // the result the reply carries (for the logs)
  bool refused = false;  // the request was malformed or not understood
};

using Handler = Outcome (*)(State& s, const platform::ServiceRequest& req, Bytes* reply);

Outcome serve_get_vlan(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x7803
Outcome serve_get_intf(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x7805
Outcome serve_clear_intf(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x7807
Outcome serve_clear_all_intf(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x7808
Outcome serve_set_rate(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x7809
Outcome serve_clear_vlan(State& s, const platform::ServiceRequest& req, Bytes* reply);  // 0x780A
Outcome serve_dump(State& s, const platform::ServiceRequest& req, Bytes* reply);  // debug dump
Outcome serve_history(State& s, const platform::ServiceRequest& req, Bytes* reply);  // event history
Outcome serve_control(State& s, const platform::ServiceRequest& req, Bytes* reply);  // control.h

// The handler of an opcode, or null.
Handler handler_for(uint32_t opcode);
const char* opcode_name(uint32_t opcode);

// The reply an opcode gets when the whole request fails with `code`: a
// counter-reply header without records, a clear reply, a set-rate reply, a
// VLAN-clear reply, or a text reply with that status.
void error_reply(uint32_t opcode, uint32_t code, Bytes* out);

// ---- decoding ------------------------------------------------------------
// A counter request (StatsRequestHeader and its keys), checked: mark 3,
// count within kMaxEntries, length exactly 13 + 32 * count. On failure
// returns the service's code for it.
struct CounterRequest {
  uint32_t req_type = 0;
  uint8_t flag = 0;
  uint32_t count = 0;
  wire::ByteView entries;  // count * 32 bytes
  // Inline: a 10,000-entry get reads two of them per record.
  uint32_t key_type(uint32_t k) const {
    uint32_t v = 0;
    (void)entries.u32(size_t{k} * wire::key::kLen + wire::key::kTypeOff, &v);
    return v;
  }
  uint32_t key_id(uint32_t k) const {
    uint32_t v = 0;
    (void)entries.u32(size_t{k} * wire::key::kLen + wire::key::kIdOff, &v);
    return v;
  }
};
uint32_t decode_counter_request(const platform::ServiceRequest& req, CounterRequest* out);

// The VLAN-clear reply (wire::vlan_clear): the scope, VLANs cleared, the result.
void write_vlan_clear_reply(Bytes* out, uint32_t scope, uint32_t cleared, uint32_t result);
// The set-rate reply (wire::rate_reply): ports set, the rate applied, the result.
void write_set_rate_reply(Bytes* out, uint32_t ports, uint32_t rate, uint32_t result);
// A text reply: u32 status | u32 text_len | text.
void write_text_reply(Bytes* out, uint32_t status, const std::string& text);

}  // namespace tallix::sim

#endif
