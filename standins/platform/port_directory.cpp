// The port directory: its bytes, and the interface-index stand-in learning
// its table from the switch daemon.
#include "tallix_platform/port_directory.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

#include "control_exchange.h"
#include "wire/be.h"
#include "wire/control_messages.h"
#include "wire/messages.h"
#include "xport_call_clock.h"
#include "xport_select.h"

namespace tallix::platform {

namespace {

namespace tr = wire::text_reply;

static_assert(static_cast<uint32_t>(PortChange::kAdmin) == wire::control::set_ports::kWhatAdmin &&
                  static_cast<uint32_t>(PortChange::kLink) == wire::control::set_ports::kWhatLink,
              "a change's second word");

constexpr size_t kEntryFixedLen = 4 + 1 + 8 + 1;

// The daemon epoch the table was last learned at; 0: never.
std::atomic<uint64_t> learned_epoch{0};

}  // namespace

std::string encode_port_states(const std::vector<PortState>& states) {
  std::string out;
  out.reserve(states.size() * kPortStateEntryLen);
  for (const PortState& st : states) {
    uint8_t e[kPortStateEntryLen];
    wire::store_u32(e, st.if_index);
    e[4] = static_cast<uint8_t>((st.admin_up ? 1 : 0) | (st.connected ? 2 : 0) | (st.oper_up ? 4 : 0) |
                                (st.changed ? 8 : 0));
    wire::store_u64(e + 5, st.last_change_ns);
    wire::store_u64(e + 13, static_cast<uint64_t>(st.last_change_unix_ns));
    wire::store_u64(e + 21, st.oper_changes);
    out.append(reinterpret_cast<const char*>(e), sizeof e);
  }
  return out;
}

bool decode_port_states(const uint8_t* entries, size_t size, std::vector<PortState>* out) {
  if (size % kPortStateEntryLen != 0) return false;
  const wire::ByteView in(entries, size);
  std::vector<PortState> states(size / kPortStateEntryLen);
  for (size_t k = 0; k < states.size(); ++k) {
    const size_t at = k * kPortStateEntryLen;
    PortState& st = states[k];
    uint8_t flags = 0;
    uint64_t unix_ns = 0;
    if (!in.u32(at, &st.if_index) || !in.u8(at + 4, &flags) || !in.u64(at + 5, &st.last_change_ns) ||
        !in.u64(at + 13, &unix_ns) || !in.u64(at + 21, &st.oper_changes) || flags > 15)
      return false;
    st.admin_up = (flags & 1) != 0;
    st.connected = (flags & 2) != 0;
    st.oper_up = (flags & 4) != 0;
    st.changed = (flags & 8) != 0;
    st.last_change_unix_ns = static_cast<int64_t>(unix_ns);
  }
  *out = std::move(states);
  return true;
}

std::string encode_port_directory(const std::vector<PortInfo>& ports) {
  std::string out;
  out.reserve(ports.size() * (kEntryFixedLen + 16));
  for (const PortInfo& p : ports) {
    uint8_t fixed[kEntryFixedLen];
    const size_t name_len = p.name.size() < 255 ? p.name.size() : 255;
    wire::store_u32(fixed, p.if_index);
    fixed[4] = p.type;
    wire::store_u64(fixed + 5, p.speed_bps);
    fixed[13] = static_cast<uint8_t>(name_len);
    out.append(reinterpret_cast<const char*>(fixed), sizeof fixed);
    out.append(p.name, 0, name_len);
  }
  return out;
}

std::string encode_port_directory_states(const std::vector<PortState>& states) {
  std::string entries = encode_port_states(states);
  uint8_t len[4];
  wire::store_u32(len, static_cast<uint32_t>(entries.size()));
  return std::string(reinterpret_cast<const char*>(len), sizeof len) + entries;
}

bool decode_port_directory(const uint8_t* reply, size_t size, std::vector<PortInfo>* out,
                           std::vector<PortState>* states_out) {
  const wire::ByteView in(reply, size);
  uint32_t status = 0, length = 0;
  if (!tr::read_header(reply, size, &status, &length) || status != 0) return false;
  const wire::ByteView entries = in.sub(tr::kHeaderLen, length);
  // The states after the entries, where the switch sends them; decoded
  // only for a caller that takes them (a table of states built and freed
  // for nothing is a large free at a caller's start).
  std::vector<PortState> states;
  const size_t tail = tr::kHeaderLen + size_t{length};
  uint32_t states_len = 0;
  if (in.size() > tail &&
      (!in.u32(tail, &states_len) || !in.has(tail + 4, states_len) ||
       (states_out != nullptr ? !decode_port_states(in.data() + tail + 4, states_len, &states)
                              : states_len % kPortStateEntryLen != 0)))
    return false;
  // Counted first and held in one block of the right size: a table grown
  // entry by entry would free a block of half its size on the way, which
  // moves glibc's malloc thresholds for the rest of the caller's life.
  size_t count = 0;
  for (size_t at = 0; at < entries.size(); ++count) {
    uint8_t name_len = 0;
    if (!entries.u8(at + 13, &name_len)) return false;
    at += kEntryFixedLen + name_len;
  }
  std::vector<PortInfo> ports;
  ports.reserve(count);
  size_t at = 0;
  while (at < entries.size()) {
    PortInfo p;
    uint8_t name_len = 0;
    if (!entries.u32(at, &p.if_index) || !entries.u8(at + 4, &p.type) || !entries.u64(at + 5, &p.speed_bps) ||
        !entries.u8(at + 13, &name_len) || !entries.has(at + kEntryFixedLen, name_len))
      return false;
    p.name.assign(reinterpret_cast<const char*>(entries.data() + at + kEntryFixedLen), name_len);
    at += kEntryFixedLen + name_len;
    ports.push_back(std::move(p));
  }
  if (states_out) *states_out = std::move(states);
  *out = std::move(ports);
  return true;
}

namespace {

// 0 with the table replaced, or an errno (EBADMSG for a reply that does
// not parse). Unless `always`, nothing when the table was learned from this
// daemon while this one waited.
__attribute__((noinline)) int learn(bool always = false) {
  static std::mutex mu;
  std::lock_guard<std::mutex> lock(mu);
  // The epoch this ask is for: read before the exchange, which moves it
  // when it fails.
  const uint64_t asked_at = xport_daemon_epoch();
  if (!always && asked_at == learned_epoch.load(std::memory_order_acquire)) return 0;
  uint8_t request[4];
  wire::store_u32(request, wire::control::kPorts);
  ReplyBuffer reply;
  const XportAddress to{wire::kServiceNode, wire::kServiceId};
  std::vector<PortInfo> ports;
  // The directory is part of the call whose lookup asked for it: it shares
  // the call's wait, and must be in by the time the call's request is due
  // (xport_call_clock.h).
  call_clock::step_begins();
  const auto left = std::chrono::duration_cast<std::chrono::microseconds>(call_clock::request_deadline() -
                                                                          call_clock::Clock::now());
  const std::chrono::microseconds wait = left.count() > 0 ? left : std::chrono::microseconds(0);
  const int rc = xport_platform_exchange(to, wire::control::kOpcode, request, sizeof request, wait, &reply);
  call_clock::step_ended();
  int result = rc;
  if (rc == 0) {
    uint32_t status = 0;
    if (!wire::ByteView(reply.data(), reply.size()).u32(0, &status))
      result = EBADMSG;
    else if (status != 0)
      result = static_cast<int>(status);
    else if (!decode_port_directory(reply.data(), reply.size(), &ports))
      result = EBADMSG;
    else
      ifidx_set_ports(std::move(ports));
  }
  // Whatever the answer, this daemon has been asked: a failed exchange lost
  // its connection and so moved the epoch past `asked_at`, and the next
  // call asks again; a daemon that does not know the request is not asked
  // at every lookup.
  learned_epoch.store(asked_at, std::memory_order_release);
  // The other lookups of this call do not wait for the directory again (a
  // refused connection costs nothing: they ask).
  if (rc == ETIMEDOUT) call_clock::note_ask_failed();
  // An ask refused at once (no daemon) waited for nothing: the lookup goes
  // on with the table it has, and whatever this thread does next (a send
  // once the daemon is up) is not held to the wait of this one.
  else if (rc != 0)
    call_clock::call_ended();
  return result;
}

}  // namespace

// A call of its own on the call clock: bounded by its wait from its first
// step, and by a wait scope that already timed out.
int control_exchange(const uint8_t* request, uint32_t length, std::string* text) {
  ReplyBuffer reply;
  const XportAddress to{wire::kServiceNode, wire::kServiceId};
  call_clock::step_begins();
  call_clock::step_ended();
  const std::chrono::microseconds wait = call_clock::receive_left(xport_wait_unit() * wire::kWaitDefault);
  const int rc = xport_platform_exchange(to, wire::control::kOpcode, request, length, wait, &reply);
  call_clock::receive_ended(rc);
  if (rc != 0) return rc;
  uint32_t status = 0, text_len = 0;
  if (!tr::read_header(reply.data(), reply.size(), &status, &text_len)) return EBADMSG;
  text->assign(reinterpret_cast<const char*>(reply.data() + tr::kHeaderLen), text_len);
  return static_cast<int>(status);
}

int fetch_port_states(std::vector<PortState>* out) {
  uint8_t request[4];
  wire::store_u32(request, wire::control::kPortStates);
  std::string text;
  if (int rc = control_exchange(request, sizeof request, &text); rc != 0) return rc;
  if (!decode_port_states(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out)) return EBADMSG;
  return 0;
}

int set_port_states(PortChange what, bool up, const std::vector<uint32_t>& if_indexes,
                    std::vector<PortState>* after, std::string* why) {
  if (if_indexes.empty() || if_indexes.size() > kPortSetMax) return EINVAL;
  namespace sp = wire::control::set_ports;
  const size_t length = sp::entry_off(if_indexes.size());
  std::vector<uint8_t> request(length);
  wire::store_u32(request.data() + wire::control::kCommandOff, wire::control::kSetPorts);
  wire::store_u32(request.data() + sp::kWhatOff, static_cast<uint32_t>(what));
  wire::store_u32(request.data() + sp::kUpOff, up ? 1 : 0);
  wire::store_u32(request.data() + sp::kCountOff, static_cast<uint32_t>(if_indexes.size()));
  for (size_t k = 0; k < if_indexes.size(); ++k)
    wire::store_u32(request.data() + sp::entry_off(k), if_indexes[k]);
  std::string text;
  const int rc = control_exchange(request.data(), static_cast<uint32_t>(length), &text);
  if (rc != 0) {
    while (!text.empty() && text.back() == '\n') text.pop_back();
    if (why) *why = std::move(text);
    return rc;
  }
  std::vector<PortState> states;
  if (!decode_port_states(reinterpret_cast<const uint8_t*>(text.data()), text.size(), &states) ||
      states.size() > if_indexes.size())
    return EBADMSG;
  if (after) *after = std::move(states);
  return 0;
}

int learn_ports_now() {
  learned_epoch.store(0, std::memory_order_release);
  return learn(true);
}

void ifidx_learn_from_daemon() {
  const uint64_t epoch = xport_daemon_epoch();
  if (epoch == 0 || epoch == learned_epoch.load(std::memory_order_acquire)) return;
  // A call asks at most once: a lookup whose call already asked in vain
  // (its lookups follow each other at once) goes on with the table it has.
  call_clock::step_begins();
  if (!call_clock::ask_failed()) {
    (void)learn();
    return;
  }
  call_clock::step_ended();  // the send that follows still belongs to this call
}

void ifidx_relearn_from_daemon() {
  if (xport_daemon_epoch() == 0) return;
  learned_epoch.store(0, std::memory_order_release);
  (void)learn();
}

}  // namespace tallix::platform
