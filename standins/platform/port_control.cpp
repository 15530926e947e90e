// The C port list's states and changes: ports' states asked, ports shut
// down, enabled, unplugged and plugged in on the switch, and the chassis
// learned again.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"
#include "tallix_platform/port_directory.h"
#include "tallix_platform/ports.h"

using tallix::platform::PortChange;
using tallix::platform::PortState;

namespace {

// Gives C callers plain entry points over the C++ port calls, turning vectors and strings into
// arrays and buffers the caller owns. The query and the set check their arguments, make the C++
// call, and copy the states out through to_c_states; errors come back as unsigned codes, with 0
// for success. Nothing is kept here between calls. Failure text goes through copy_why, which cuts
// it to fit and ends it with a NUL: a why_size of 8 keeps seven characters.
void copy_why(const std::string& text, char* why, size_t why_size) {
  if (why == nullptr || why_size == 0) return;
  const size_t n = text.size() < why_size - 1 ? text.size() : why_size - 1;
  std::memcpy(why, text.data(), n);
  why[n] = '\0';
}

// Writes `got` as C states, `state_size` bytes apart, at most `room` of them.
void to_c_states(const std::vector<PortState>& got, IfidxPortState* states, size_t room, size_t state_size) {
  // Entries are spaced by the caller's state_size, not by this build's struct size, so a caller
  // with a larger struct finds entry i where it expects it; the extra bytes of each slot stay as
  // they were.
  auto* out = reinterpret_cast<unsigned char*>(states);
  for (size_t i = 0; out != nullptr && i < room && i < got.size(); ++i) {
    IfidxPortState st;
    std::memset(&st, 0, sizeof st);
    st.if_index = got[i].if_index;
    st.admin_up = got[i].admin_up ? 1 : 0;
    st.oper_up = got[i].oper_up ? 1 : 0;
    st.link_connected = got[i].connected ? 1 : 0;
    st.changed = got[i].changed ? 1 : 0;
    st.last_change_ns = got[i].last_change_ns;
    st.last_change_unix_ns = got[i].last_change_unix_ns;
    st.oper_changes = got[i].oper_changes;
    std::memcpy(out + i * state_size, &st, sizeof st);
  }
}

}  // namespace

extern "C" {

// On success *count is the number of ports fetched, not the number written: with room 4 and ten
// ports, the four lowest indexes are written and *count is 10. Null states with room 0 therefore
// asks for the count alone.
uint32_t ifidx_port_states(IfidxPortState* states, size_t room, size_t state_size, size_t* count) {
  if (count == nullptr || (states == nullptr && room != 0) || state_size < sizeof(IfidxPortState))
    return tallix::platform::kIfidxErrBadArgument;
  std::vector<PortState> got;
  if (int rc = tallix::platform::fetch_port_states(&got); rc != 0) return static_cast<uint32_t>(rc);
  std::sort(got.begin(), got.end(),
            [](const PortState& a, const PortState& b) { return a.if_index < b.if_index; });
  for (PortState& st : got) st.changed = false;
  to_c_states(got, states, room, state_size);
  *count = got.size();
  return 0;
}

uint32_t ifidx_port_set(uint32_t what, int up, const uint32_t* if_indexes, size_t n, IfidxPortState* after,
                        size_t state_size, size_t* count, char* why, size_t why_size) {
  // Cleared before the argument check, so a rejected call leaves an empty reason and a zero count.
  copy_why("", why, why_size);
  if (count != nullptr) *count = 0;
  if ((what != IFIDX_SET_ADMIN && what != IFIDX_SET_LINK) || if_indexes == nullptr || n == 0 ||
      n > tallix::platform::kPortSetMax || (after != nullptr && state_size < sizeof(IfidxPortState)))
    return tallix::platform::kIfidxErrBadArgument;
  const std::vector<uint32_t> ports(if_indexes, if_indexes + n);
  std::vector<PortState> got;
  std::string reason;
  if (int rc =
          tallix::platform::set_port_states(static_cast<PortChange>(what), up != 0, ports, &got, &reason);
      rc != 0) {
    copy_why(reason, why, why_size);
    return static_cast<uint32_t>(rc);
  }
  to_c_states(got, after, got.size(), state_size);
  if (count != nullptr) *count = got.size();
  return 0;
}

uint32_t ifidx_port_learn(void) { return static_cast<uint32_t>(tallix::platform::learn_ports_now()); }

}  // extern "C"
