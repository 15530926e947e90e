// Fixed-form replies and the counter-request decoder shared by the handlers.
#include <cstring>

#include "handlers.h"
#include "records.h"
#include "tallix_sim/control.h"
#include "wire/control_messages.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

// Returns 0 or an error code. `req_type` and `flag` may already be filled when a later check
// fails, so `out` is to be used only after 0.
uint32_t decode_counter_request(const platform::ServiceRequest& req, CounterRequest* out) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t mark = 0, count = 0;
  if (!in.u32(wire::req::kMarkOff, &mark) || !in.u32(wire::req::kReqTypeOff, &out->req_type) ||
      !in.u8(wire::req::kFlagOff, &out->flag) || !in.u32(wire::req::kCountOff, &count))
    return kErrInvalid;
  if (mark != wire::kMark) return kErrInvalid;
  // Checked before the length, so a count past the limit answers kErrTooBig even when the
  // payload's size is wrong too.
  if (count > kMaxEntries) return kErrTooBig;
  uint64_t expected = 0;
  // The length must match exactly: a count of 3 needs the header and three keys, and a missing key
  // or a trailing byte is refused. A count of 0 passes with the header alone.
  if (!wire::sized(wire::req::kHeaderLen, wire::key::kLen, count, UINT32_MAX, &expected) ||
      expected != in.size())
    return kErrInvalid;
  out->count = count;
  out->entries = in.sub(wire::req::kHeaderLen, size_t{count} * wire::key::kLen);
  return 0;
}

void write_vlan_clear_reply(Bytes* out, uint32_t scope, uint32_t cleared, uint32_t result) {
  namespace vc = wire::vlan_clear;
  // The buffer may be one kept from an earlier reply, so it is sized and zeroed before the fields
  // go in through the raw pointer.
  out->assign(vc::kReplyLen, 0);
  wire::store_u32(out->data() + vc::kReplyScopeOff, scope);
  wire::store_u32(out->data() + vc::kReplyClearedOff, cleared);
  wire::store_u32(out->data() + vc::kReplyResultOff, result);
}

void write_set_rate_reply(Bytes* out, uint32_t ports, uint32_t rate, uint32_t result) {
  namespace rr = wire::rate_reply;
  out->assign(rr::kLen, 0);
  wire::store_u32(out->data() + rr::kMarkOff, wire::kMark);
  wire::store_u32(out->data() + rr::kPortsOff, ports);
  wire::store_u32(out->data() + rr::kRateOff, rate);
  wire::store_u32(out->data() + rr::kResultOff, result);
}

// The header carries the text's length and the text follows with no terminator: five characters
// make a reply of kHeaderLen + 5 bytes.
void write_text_reply(Bytes* out, uint32_t status, const std::string& text) {
  out->assign(wire::text_reply::kHeaderLen + text.size(), 0);
  wire::text_reply::put_header(out->data(), status, static_cast<uint32_t>(text.size()));
  if (!text.empty()) std::memcpy(out->data() + wire::text_reply::kHeaderLen, text.data(), text.size());
}

// Answers a failure in the same form as the opcode's normal reply, with `code` where that form
// keeps its result, so the client can decode it as usual.
void error_reply(uint32_t opcode, uint32_t code, Bytes* out) {
  switch (opcode) {
    case TALLIX_OPC_GET_VLAN_COUNTERS:
    case TALLIX_OPC_GET_INTF_COUNTERS:
      // Header only, with a record count of 0.
      out->assign(wire::reply::kHeaderLen, 0);
      write_reply_header(out->data(), code, 0, 0, 0, 0, 0, 0);
      return;
    case TALLIX_OPC_CLEAR_INTF_COUNTERS:
    case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS:
      // This form holds one record even on failure, so the count is 1 and `code` stands both in
      // the header and in a record with a zero key.
      out->assign(wire::kClearReplyLen, 0);
      write_reply_header(out->data(), code, 0, 0, 1, TALLIX_REQ_CLEAR, 0, 0);
      write_missing_record(out->data() + wire::reply::record_off(0), 0, 0, code);
      return;
    case TALLIX_OPC_SET_PORT_RATE: write_set_rate_reply(out, 0, 0, code); return;
    case TALLIX_OPC_CLEAR_VLAN_COUNTERS: write_vlan_clear_reply(out, 0, 0, code); return;
    // Dump, history, control and unknown opcodes end here, with a status and an empty text.
    default: write_text_reply(out, code, std::string()); return;
  }
}

// Gives nullptr for an unknown opcode, so the result must be checked before it is called. A new
// opcode needs a case here, one in opcode_name(), and one in error_reply() unless its errors are
// text replies.
Handler handler_for(uint32_t opcode) {
  switch (opcode) {
    case TALLIX_OPC_GET_VLAN_COUNTERS: return serve_get_vlan;
    case TALLIX_OPC_GET_INTF_COUNTERS: return serve_get_intf;
    case TALLIX_OPC_CLEAR_INTF_COUNTERS: return serve_clear_intf;
    case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS: return serve_clear_all_intf;
    case TALLIX_OPC_SET_PORT_RATE: return serve_set_rate;
    case TALLIX_OPC_CLEAR_VLAN_COUNTERS: return serve_clear_vlan;
    case wire::diag::kOpcDump: return serve_dump;
    case wire::diag::kOpcHistory: return serve_history;
    case wire::control::kOpcode: return serve_control;
    default: return nullptr;
  }
}

// Unlike handler_for(), this never returns null, and the names are string literals that the caller
// may keep without copying.
const char* opcode_name(uint32_t opcode) {
  switch (opcode) {
    case TALLIX_OPC_GET_VLAN_COUNTERS: return "get-vlan-counters";
    case TALLIX_OPC_GET_INTF_COUNTERS: return "get-intf-counters";
    case TALLIX_OPC_CLEAR_INTF_COUNTERS: return "clear-intf-counters";
    case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS: return "clear-all-intf-counters";
    case TALLIX_OPC_SET_PORT_RATE: return "set-port-rate";
    case TALLIX_OPC_CLEAR_VLAN_COUNTERS: return "clear-vlan-counters";
    case wire::diag::kOpcDump: return "debug-dump";
    case wire::diag::kOpcHistory: return "event-history";
    case wire::control::kOpcode: return "control";
    default: return "unknown";
  }
}

}  // namespace tallix::sim
