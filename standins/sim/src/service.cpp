// The service: its creation, the request dispatch with the fault switch and
// the state-machine log around each handler, and the clock.
#include "tallix_sim/service.h"

#include <algorithm>
#include <cstdio>
#include <thread>

#include "handlers.h"
#include "port_manager.h"
#include "state.h"
#include "tallix_sim/control.h"
#include "wire/control_messages.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

namespace tallix::sim {

// Owns the State and runs each request through it under one mutex. handle calls catch_up, numbers
// the request, finds the handler by opcode, lets an armed fault replace or alter the reply, and
// records the steps in the state-machine, debug and system event logs. The methods that move the
// clock, set faults, read counters or note events take the same lock, so a handler must not call
// them: the mutex is not recursive. The names given here serve the log lines about faults.
const char* fault_kind_name(FaultKind kind) {
  switch (kind) {
    case FaultKind::kNone: return "none";
    case FaultKind::kErrorCode: return "error-code";
    case FaultKind::kShortReply: return "short-reply";
    case FaultKind::kMalformedReply: return "malformed-reply";
    case FaultKind::kDelay: return "delay";
    case FaultKind::kNoReply: return "no-reply";
  }
  return "?";
}

std::unique_ptr<Service> Service::create(const SimConfig& config, std::string* error) {
  Chassis chassis;
  if (config.chassis_file.empty()) {
    chassis = default_chassis();
  } else if (!load_chassis_file(config.chassis_file, &chassis, error)) {
    return nullptr;
  }
  // The local chassis is moved from here; the lines below must read state->chassis instead.
  auto state = std::make_unique<State>(config, std::move(chassis));
  wall_now(&state->started_wall_sec, &state->started_wall_nsec);
  start_ports(*state);
  char line[128];
  std::snprintf(line, sizeof line, "service started: %zu interfaces, %zu VLANs, %s clock, seed %llu",
                state->chassis.interfaces.size(), state->chassis.vlans.size(),
                config.manual_clock ? "manual" : "running", static_cast<unsigned long long>(config.seed));
  state->sysev.add(0, line);
  return std::unique_ptr<Service>(new Service(std::move(state)));
}

Service::Service(std::unique_ptr<State> state) : s_(std::move(state)) {}
// Defined in this file because unique_ptr needs the complete State type, from state.h, to delete
// it.
Service::~Service() = default;

namespace {

// A delayed reply holds its connection (or, embedded, its sender); a
// minute is longer than any wait, and short enough for a clean shutdown.
constexpr uint32_t kMaxDelayMs = 60'000;

// Makes a served reply claim more than it holds.
void malform(uint32_t opcode, Bytes* reply) {
  // For counter replies the record count is raised, so a reply with 3 records claims 1003. A reply
  // shorter than the header it would need falls through to the last branch and is cut in half.
  if ((opcode == TALLIX_OPC_GET_VLAN_COUNTERS || opcode == TALLIX_OPC_GET_INTF_COUNTERS) &&
      reply->size() >= wire::reply::kHeaderLen) {
    uint8_t* count = reply->data() + wire::reply::kCountOff;
    wire::store_u32(count, wire::load_u32(count) + 1000);
  } else if ((opcode == wire::diag::kOpcDump || opcode == wire::diag::kOpcHistory) && reply->size() >= 8) {
    wire::store_u32(reply->data() + 4, 0xFFFFFFF0u);
  } else {
    reply->resize(reply->size() / 2);
  }
}

// The null and length tests come before load_u32, which reads the payload without a check of its
// own size.
bool port_manager_read(const platform::ServiceRequest& req) {
  if (req.opcode != wire::control::kOpcode || req.payload == nullptr ||
      req.length != wire::control::kCommandLen)
    return false;
  const uint32_t cmd = wire::load_u32(req.payload);
  return cmd == wire::control::kPorts || cmd == wire::control::kPortStates;
}

// Control messages are exempt, so a fault armed for every opcode (opcode 0) can still be cleared
// by a control message.
bool fault_applies(const State& s, uint32_t opcode) {
  if (s.fault.kind == FaultKind::kNone || opcode == wire::control::kOpcode) return false;
  return s.fault.opcode == 0 || s.fault.opcode == opcode;
}

}  // namespace

// Returns true when there is a reply to send and false when the sender gets no answer. The buffer
// is taken out of out at the start and handed back only on the paths that return true.
bool Service::handle(const platform::ServiceRequest& req, platform::ReplyBuffer* out) {
  State& s = *s_;
  // The reply is written into the buffer the transport gave (in place,
  // when that is a connection's shared region).
  Bytes reply(std::move(*out));
  // Declared outside the locked block because the delay is decided under the lock but slept after
  // it.
  uint32_t delay_ms = 0;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    // The port manager's reads (the port directory, the ports' states) are
    // no requests of the statistics service: served outside its logs,
    // counts and fault switch, as a separate process would serve them.
    if (port_manager_read(req)) {
      (void)serve_control(s, req, &reply);
      reply.move_to(out);
      return true;
    }
    s.catch_up();
    const uint64_t now = s.now_ns();
    // Numbered under the lock, so no two requests share a number; it ties the log lines of one
    // request together.
    const uint64_t seq = ++s.seq;
    Handler h = handler_for(req.opcode);
    // Unknown opcodes share one entry, so that no sender can grow the table.
    OpcodeStats& st = s.stats[h != nullptr ? req.opcode : 0];
    ++st.requests;
    s.fsm.add(seq, req.opcode, ReqState::kIdle, ReqState::kReceived, now, req.length);
    char line[160];
    if (h == nullptr || (req.payload == nullptr && req.length != 0)) {
      ++st.refused;
      s.fsm.add(seq, req.opcode, ReqState::kReceived, ReqState::kRefused, now, req.length);
      s.fsm.add(seq, req.opcode, ReqState::kRefused, ReqState::kSilent, now, 0);
      std::snprintf(line, sizeof line,
                    "refused request #%llu: unknown opcode 0x%04x (%u bytes), not answered",
                    static_cast<unsigned long long>(seq), req.opcode, req.length);
      s.sysev.add(now, line);
      return false;
    }
    Fault fault;
    if (fault_applies(s, req.opcode)) {
      fault = s.fault;
      // The last counted hit switches the fault off in the state. This request still gets it,
      // through the local copy taken just before.
      if (s.fault.count != 0 && --s.fault_left == 0) s.fault = Fault{};
    }
    // These two faults replace the handler, so the request has no effect: a clear answered with an
    // error code clears nothing. The other kinds run the handler first and touch only its reply.
    if (fault.kind == FaultKind::kNoReply || fault.kind == FaultKind::kErrorCode) {
      s.fsm.add(seq, req.opcode, ReqState::kReceived, ReqState::kFaulted, now, fault.value);
      std::snprintf(line, sizeof line, "#%llu %s: fault %s", static_cast<unsigned long long>(seq),
                    opcode_name(req.opcode), fault_kind_name(fault.kind));
      s.debug.add(now, line);
      if (fault.kind == FaultKind::kNoReply) {
        s.fsm.add(seq, req.opcode, ReqState::kFaulted, ReqState::kSilent, now, 0);
        return false;
      }
      error_reply(req.opcode, fault.value, &reply);
      s.fsm.add(seq, req.opcode, ReqState::kFaulted, ReqState::kReplied, now,
                static_cast<uint32_t>(reply.size()));
    } else {
      // The handler runs with the mutex held and may change the state freely without locking.
      const Outcome o = h(s, req, &reply);
      s.fsm.add(seq, req.opcode, ReqState::kReceived, o.refused ? ReqState::kRefused : ReqState::kDecoded,
                now, req.length);
      if (o.refused) {
        ++st.refused;
        std::snprintf(line, sizeof line, "refused request #%llu: malformed %s (%u bytes), error %u",
                      static_cast<unsigned long long>(seq), opcode_name(req.opcode), req.length, o.result);
        s.sysev.add(now, line);
      } else {
        s.fsm.add(seq, req.opcode, ReqState::kDecoded, ReqState::kServed, now, o.result);
      }
      std::snprintf(line, sizeof line, "#%llu %s: %u bytes in, result %u, %zu bytes out",
                    static_cast<unsigned long long>(seq), opcode_name(req.opcode), req.length, o.result,
                    reply.size());
      s.debug.add(now, line);
      const ReqState at = o.refused ? ReqState::kRefused : ReqState::kServed;
      if (!o.answer) {
        s.fsm.add(seq, req.opcode, at, ReqState::kSilent, now, 0);
        return false;
      }
      // A value of 10 cuts a 400-byte reply to 10 bytes; a value of 400 or more leaves it whole.
      if (fault.kind == FaultKind::kShortReply && fault.value < reply.size()) reply.resize(fault.value);
      if (fault.kind == FaultKind::kMalformedReply) malform(req.opcode, &reply);
      if (fault.kind == FaultKind::kDelay) {
        // A delay of 90000 ms is cut to 60000, and the log shows the shortened value.
        delay_ms = std::min(fault.value, kMaxDelayMs);
        s.fsm.add(seq, req.opcode, at, ReqState::kDelayed, now, delay_ms);
      }
      s.fsm.add(seq, req.opcode, delay_ms ? ReqState::kDelayed : at, ReqState::kReplied, now,
                static_cast<uint32_t>(reply.size()));
    }
    st.reply_bytes += reply.size();
    if (reply.size() > s.peak_reply) s.peak_reply = reply.size();
  }
  // The lock is already released, so a delayed reply does not hold up other requests.
  if (delay_ms != 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
  reply.move_to(out);
  return true;
}

bool Service::advance(std::chrono::nanoseconds dt) {
  // Zero and negative steps succeed without moving the clock. The test must precede the cast,
  // which would turn -1 into an enormous unsigned step.
  if (dt.count() <= 0) return true;
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->advance_clock(static_cast<uint64_t>(dt.count()));
}

std::chrono::nanoseconds Service::now() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return std::chrono::nanoseconds(s_->now_ns());
}

// The reference is to the state's own chassis and must not outlive the service.
const Chassis& Service::chassis() const { return s_->chassis; }

void Service::set_fault(const Fault& fault) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->fault = fault;
  // Set with the fault, as the control command does; a stale countdown would end the new fault at
  // the wrong request.
  s_->fault_left = fault.count;
  char line[128];
  std::snprintf(line, sizeof line, "fault switch: %s value %u count %u opcode 0x%04x",
                fault_kind_name(fault.kind), fault.value, fault.count, fault.opcode);
  s_->sysev.add(s_->now_ns(), line);
}

void Service::clear_faults() {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->fault = Fault{};
  s_->fault_left = 0;
  s_->sysev.add(s_->now_ns(), "fault switch: off");
}

std::optional<std::array<uint64_t, 32>> Service::intf_counters(uint32_t if_index, bool snmp) {
  std::lock_guard<std::mutex> lock(s_->mu);
  // Runs before the counters are read, just as handle does before it calls a handler.
  s_->catch_up();
  const CounterSet* c = s_->traffic.intf(if_index);
  if (c == nullptr) return std::nullopt;
  // snmp selects the totals; otherwise the values since the last clear are returned. An unknown
  // interface gives nullopt rather than zeros.
  return snmp ? s_->traffic.totals(*c) : s_->traffic.since_clear(*c);
}

std::optional<std::array<uint64_t, 32>> Service::vlan_counters(uint32_t vlan_id, bool snmp) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->catch_up();
  const CounterSet* c = s_->traffic.vlan(vlan_id);
  if (c == nullptr) return std::nullopt;
  return snmp ? s_->traffic.totals(*c) : s_->traffic.since_clear(*c);
}

// Lets a caller outside the handlers add to the system event log, stamped with the service's
// clock.
void Service::note_system_event(const std::string& text) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->sysev.add(s_->now_ns(), text);
}

}  // namespace tallix::sim
