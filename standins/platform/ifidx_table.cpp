// The stand-in interface-index service over a sorted chassis table.
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <memory>
#include <mutex>

#include <cstring>

#include "tallix/platform.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/port_directory.h"
#include "tallix_platform/port_names.h"
#include "tallix_platform/ports.h"

namespace tallix::platform {

namespace {

// The table is replaced whole and never changed in place, so a reader may
// keep the one it took for as long as it likes. Each thread keeps its own
// reference and takes the current one again only when the generation moved:
// a lookup costs no lock and no atomic read-modify-write.
using PortTable = std::vector<PortInfo>;  // sorted by if_index, unique

struct Table {
  std::mutex mu;  // held to replace the table, or to take a reference to it
  std::shared_ptr<const PortTable> ports = std::make_shared<const PortTable>();
  std::shared_ptr<const std::vector<uint32_t>> ids = std::make_shared<const std::vector<uint32_t>>();
};

// Grows with every new table (a word initialised before anything runs, read
// without a guard).
constinit std::atomic<uint64_t> g_generation{1};

Table& table() {
  static Table* t = new Table();  // lives as long as the process
  return *t;
}

// This thread's reference to the table, and the span of the last range it
// asked about: a request builder asks about the same range once for every
// port in it, so the searches run once per range instead of once per port;
// the table's if_indexes lie side by side beside it, so that a position
// lookup is one bounds check and one load, and a range's lookups read one
// run of memory.
struct View {
  uint64_t generation = 0;
  std::shared_ptr<const PortTable> ports;
  bool have_span = false;
  uint32_t first = 0;
  uint32_t last = 0;
  std::pair<size_t, size_t> found{0, 0};
  std::shared_ptr<const std::vector<uint32_t>> ids;  // the table's if_indexes, in its order
};

// The library is linked, never loaded later, so the view may live in the
// static thread-local block: reached without a call per lookup.
thread_local View t_view __attribute__((tls_model("initial-exec")));

// Over the socket transport the table is the daemon's: learned before the
// first lookup and after a connection to the daemon was lost. The position
// lookup (ifidx_range_port_at) does not learn: it follows a count of the same
// range, and runs once per port, where the check would cost the most.
enum class Learn { kYes, kNo };

View& current_view(Learn learn = Learn::kYes) {
  View& view = t_view;
  if (learn == Learn::kYes) ifidx_learn_from_daemon();
  Table& t = table();
  if (view.generation != g_generation.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(t.mu);
    view.ports = t.ports;
    view.ids = t.ids;
    view.generation = g_generation.load(std::memory_order_relaxed);
    view.have_span = false;
  }
  return view;
}

// Index range [lo, hi) of the ports inside [first, last].
std::pair<size_t, size_t> span(const std::vector<PortInfo>& ports, uint32_t first, uint32_t last) {
  if (first > last) return {0, 0};
  auto lo = std::lower_bound(ports.begin(), ports.end(), first,
                             [](const PortInfo& p, uint32_t v) { return p.if_index < v; });
  auto hi =
      std::upper_bound(lo, ports.end(), last, [](uint32_t v, const PortInfo& p) { return v < p.if_index; });
  return {static_cast<size_t>(lo - ports.begin()), static_cast<size_t>(hi - ports.begin())};
}

// The last span this thread's view found, in plain thread-local words (no
// guard on the way to them): the position lookup's path. The view keeps
// the table of `generation` alive while the span is used.
struct HeldSpan {
  uint64_t generation;
  uint32_t first, last;
  const uint32_t* ids;
  size_t n;
};
thread_local HeldSpan t_span __attribute__((tls_model("initial-exec"))) = {0, 0, 0, nullptr, 0};

void hold_span(const View& v) {
  t_span =
      HeldSpan{v.generation, v.first, v.last, v.ids->data() + v.found.first, v.found.second - v.found.first};
}

std::pair<size_t, size_t> range_span(View& v, uint32_t first, uint32_t last) {
  if (!v.have_span || v.first != first || v.last != last) {
    v.found = span(*v.ports, first, last);
    v.first = first;
    v.last = last;
    v.have_span = true;
    hold_span(v);
  }
  return v.found;
}

// The if_indexes of [first, last] and how many, when this thread's view
// holds that span for the current table (null otherwise).
inline const uint32_t* held_span(uint32_t first, uint32_t last, size_t* n) {
  const HeldSpan& h = t_span;
  if (h.generation != g_generation.load(std::memory_order_acquire) || h.first != first || h.last != last)
    return nullptr;
  *n = h.n;
  return h.ids;
}

// Whether any test hook is set: the untouched path is one atomic load of a
// word initialised before anything runs.
constinit std::atomic<bool> g_hooks_armed{false};
std::atomic<bool>& hooks_armed() { return g_hooks_armed; }

// The test hooks.
struct Hooks {
  struct Failure {
    bool on = false;
    uint32_t code = 0;
    unsigned let_through = 0;
  };
  std::mutex mu;
  std::array<Failure, 3> failures;
  bool swap_on = false;
  unsigned swap_after = 0;
  std::vector<PortInfo> swap_ports;

  void rearm() {
    bool any = swap_on;
    for (const auto& f : failures) any = any || f.on;
    hooks_armed().store(any, std::memory_order_release);
  }
};

Hooks& hooks() {
  static Hooks* h = new Hooks();  // lives as long as the process
  return *h;
}

size_t call_slot(IfidxCall call) { return static_cast<size_t>(call); }

// How often each call was made. Each thread counts in a block of its own
// (only it writes there, so an increment needs no locked instruction); the
// count of a call is the sum over the blocks. Blocks are never freed: a
// thread that ends gives its block, counts and all, to the next thread.
struct CallCounts {
  std::array<std::atomic<unsigned>, 3> n{};
  std::atomic<bool> in_use{true};
  CallCounts* next = nullptr;
};

std::atomic<CallCounts*>& count_blocks() {
  static std::atomic<CallCounts*> head{nullptr};
  return head;
}

CallCounts* claim_counts() {
  for (CallCounts* c = count_blocks().load(std::memory_order_acquire); c != nullptr; c = c->next) {
    bool free = false;
    if (c->in_use.compare_exchange_strong(free, true, std::memory_order_acq_rel)) return c;
  }
  auto* c = new CallCounts();
  c->next = count_blocks().load(std::memory_order_relaxed);
  while (!count_blocks().compare_exchange_weak(c->next, c, std::memory_order_release,
                                               std::memory_order_relaxed)) {
  }
  return c;
}

struct ThreadCounts {
  CallCounts* mine = nullptr;
  ~ThreadCounts() {
    if (mine != nullptr) mine->in_use.store(false, std::memory_order_release);
  }
};

// This thread's block, in a plain thread-local word (no guard on the way to
// it); the holder that gives it back when the thread ends is made beside it
// on the thread's first call.
thread_local CallCounts* t_counts __attribute__((tls_model("initial-exec"))) = nullptr;

__attribute__((noinline)) CallCounts* claim_thread_counts() {
  thread_local ThreadCounts holder;
  if (holder.mine == nullptr) holder.mine = claim_counts();
  t_counts = holder.mine;
  return t_counts;
}

inline void count_call(IfidxCall call) {
  CallCounts* mine = t_counts != nullptr ? t_counts : claim_thread_counts();
  std::atomic<unsigned>& n = mine->n[call_slot(call)];
  n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

bool armed_failure(IfidxCall call, uint32_t* code);

// Runs the hooks for one call before it is answered. Returns true with *code
// set when the call is to fail.
inline bool hooked_failure(IfidxCall call, uint32_t* code) {
  count_call(call);
  if (!g_hooks_armed.load(std::memory_order_acquire)) return false;
  return armed_failure(call, code);
}

__attribute__((noinline)) bool armed_failure(IfidxCall call, uint32_t* code) {
  Hooks& h = hooks();
  std::vector<PortInfo> swap_in;
  bool swap_now = false;
  bool fail = false;
  {
    std::lock_guard<std::mutex> lock(h.mu);
    if (h.swap_on && call != IfidxCall::kTypeGet) {
      if (h.swap_after == 0) {
        swap_now = true;
        swap_in = std::move(h.swap_ports);
        h.swap_on = false;
      } else {
        --h.swap_after;
      }
    }
    Hooks::Failure& f = h.failures[call_slot(call)];
    if (f.on) {
      if (f.let_through == 0) {
        fail = true;
        *code = f.code;
      } else {
        --f.let_through;
      }
    }
    h.rearm();
  }
  if (swap_now) ifidx_set_ports(std::move(swap_in));
  return fail;
}

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

void ifidx_set_ports(std::vector<PortInfo> ports) {
  std::sort(ports.begin(), ports.end(),
            [](const PortInfo& a, const PortInfo& b) { return a.if_index < b.if_index; });
  ports.erase(std::unique(ports.begin(), ports.end(),
                          [](const PortInfo& a, const PortInfo& b) { return a.if_index == b.if_index; }),
              ports.end());
  std::vector<uint32_t> ids(ports.size());
  for (size_t k = 0; k < ports.size(); ++k) ids[k] = ports[k].if_index;
  auto fresh = std::make_shared<const PortTable>(std::move(ports));
  auto fresh_ids = std::make_shared<const std::vector<uint32_t>>(std::move(ids));
  Table& t = table();
  std::lock_guard<std::mutex> lock(t.mu);
  t.ports = std::move(fresh);
  t.ids = std::move(fresh_ids);
  g_generation.fetch_add(1, std::memory_order_release);
}

std::vector<PortInfo> ifidx_ports() { return *current_view().ports; }

std::optional<PortInfo> ifidx_find(uint32_t if_index) {
  const PortTable& ports = *current_view().ports;
  auto [lo, hi] = span(ports, if_index, if_index);
  if (lo == hi) return std::nullopt;
  return ports[lo];
}

std::optional<PortInfo> ifidx_find_name(std::string_view name) {
  const PortTable& ports = *current_view().ports;
  for (const auto& p : ports)
    if (iequal(p.name, name)) return p;
  // A short form as operators type it (e1/5, po7) names the chassis' port.
  const std::string canonical = canonical_port_name(name);
  if (!canonical.empty() && !iequal(canonical, name))
    for (const auto& p : ports)
      if (iequal(p.name, canonical)) return p;
  return std::nullopt;
}

void ifidx_fail_call(IfidxCall call, uint32_t code, unsigned after) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> lock(h.mu);
  h.failures[call_slot(call)] = Hooks::Failure{true, code, after};
  h.rearm();
}

void ifidx_swap_ports_after(unsigned after, std::vector<PortInfo> ports) {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> lock(h.mu);
  h.swap_on = true;
  h.swap_after = after;
  h.swap_ports = std::move(ports);
  h.rearm();
}

unsigned ifidx_call_count(IfidxCall call) {
  unsigned sum = 0;
  for (CallCounts* c = count_blocks().load(std::memory_order_acquire); c != nullptr; c = c->next)
    sum += c->n[call_slot(call)].load(std::memory_order_relaxed);
  return sum;
}

void ifidx_clear_faults() {
  Hooks& h = hooks();
  std::lock_guard<std::mutex> lock(h.mu);
  h.failures = {};
  h.swap_on = false;
  h.swap_after = 0;
  h.swap_ports.clear();
  // Zeroes every thread's counts; a call made while the clear runs may or
  // may not be counted.
  for (CallCounts* c = count_blocks().load(std::memory_order_acquire); c != nullptr; c = c->next)
    for (auto& n : c->n) n.store(0, std::memory_order_relaxed);
  h.rearm();
}

namespace {

// A position lookup with hooks set, or of a span this thread's view does
// not hold yet (counted already).
__attribute__((noinline)) uint32_t port_at_slowly(uint32_t first, uint32_t last, uint32_t* if_index,
                                                  uint32_t j) {
  uint32_t code = 0;
  if (g_hooks_armed.load(std::memory_order_acquire) && armed_failure(IfidxCall::kPortAt, &code)) return code;
  View& v = current_view(Learn::kNo);
  auto [lo, hi] = range_span(v, first, last);
  if (j >= hi - lo) return kIfidxErrNotFound;
  *if_index = (*v.ids)[lo + j];
  return 0;
}

}  // namespace

}  // namespace tallix::platform

using namespace tallix::platform;

extern "C" {

uint32_t ifidx_range_port_count(uint32_t first_if_index, uint32_t last_if_index, uint32_t* count) {
  if (count == nullptr) return kIfidxErrBadArgument;
  uint32_t code = 0;
  if (hooked_failure(IfidxCall::kPortCount, &code)) return code;
  auto [lo, hi] = range_span(current_view(), first_if_index, last_if_index);
  *count = static_cast<uint32_t>(hi - lo);
  return 0;
}

uint32_t ifidx_range_port_at(uint32_t first_if_index, uint32_t last_if_index, uint32_t* if_index,
                             uint32_t j) {
  if (if_index == nullptr) return kIfidxErrBadArgument;
  count_call(IfidxCall::kPortAt);
  size_t n = 0;
  const uint32_t* ids =
      g_hooks_armed.load(std::memory_order_acquire) ? nullptr : held_span(first_if_index, last_if_index, &n);
  // Anything but a lookup in the span held: out of line, so that this path
  // saves no registers.
  if (ids == nullptr) return port_at_slowly(first_if_index, last_if_index, if_index, j);
  if (j >= n) return kIfidxErrNotFound;
  *if_index = ids[j];
  return 0;
}

uint32_t ifidx_type_get(uint32_t if_index, uint8_t* type) {
  if (type == nullptr) return kIfidxErrBadArgument;
  uint32_t code = 0;
  if (hooked_failure(IfidxCall::kTypeGet, &code)) return code;
  auto port = ifidx_find(if_index);
  if (!port) return kIfidxErrNotFound;
  *type = port->type;
  return 0;
}

namespace {

void to_c_port(const PortInfo& p, IfidxPort* out) {
  std::memset(out, 0, sizeof *out);
  out->if_index = p.if_index;
  out->type = p.type;
  const size_t n = p.name.size() < IFIDX_PORT_NAME_LEN - 1 ? p.name.size() : IFIDX_PORT_NAME_LEN - 1;
  std::memcpy(out->name, p.name.data(), n);
  out->speed_bps = p.speed_bps;
}

}  // namespace

size_t ifidx_port_list(IfidxPort* ports, size_t room) {
  const PortTable& table = *current_view().ports;
  for (size_t i = 0; i < room && i < table.size() && ports != nullptr; ++i) to_c_port(table[i], &ports[i]);
  return table.size();
}

uint32_t ifidx_port_by_name(const char* name, IfidxPort* port) {
  if (name == nullptr || port == nullptr) return kIfidxErrBadArgument;
  auto found = ifidx_find_name(name);
  if (!found) return kIfidxErrNotFound;
  to_c_port(*found, port);
  return 0;
}

}  // extern "C"
