/*
 * Turns port flags and ages into fixed words and finds a port's record in a sorted list of states.
 */
#include "port_words.h"

#include <algorithm>
#include <cstdio>

namespace tallix::shell {

const char* up_down(bool up) { return up ? "up" : "down"; }

const char* link_word(bool connected) { return connected ? "connected" : "unplugged"; }

const char* port_status_word(bool admin_up, bool oper_up) {
  return !admin_up ? "disabled" : oper_up ? "connected" : "notconnect";
}

std::string state_words(bool admin_up, bool oper_up, bool link_connected) {
  return std::string("admin ") + up_down(admin_up) + ", oper " + up_down(oper_up) + ", link " +
         link_word(link_connected);
}

std::string age_text(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char buf[32];
  // At most two units are printed and the rest is cut, not rounded: 11109 seconds is "3h05m", the
  // last 9 dropped.
  const long long d = seconds / 86400, h = seconds / 3600 % 24, m = seconds / 60 % 60, sec = seconds % 60;
  if (d > 0)
    std::snprintf(buf, sizeof buf, "%lldd%02lldh", d, h);
  else if (h > 0)
    std::snprintf(buf, sizeof buf, "%lldh%02lldm", h, m);
  else if (m > 0)
    std::snprintf(buf, sizeof buf, "%lldm%02llds", m, sec);
  else
    std::snprintf(buf, sizeof buf, "%llds", sec);
  return buf;
}

const IfidxPortState* find_port_state(const PortStates& states, uint32_t if_index) {
  // Finds the first index not below the one asked for, so a gap needs the equality test: among 3
  // and 7, asking for 5 lands on 7 and gives null. The pointer refers into `states`.
  auto it = std::lower_bound(states.begin(), states.end(), if_index,
                             [](const IfidxPortState& st, uint32_t v) { return st.if_index < v; });
  return it != states.end() && it->if_index == if_index ? &*it : nullptr;
}

}  // namespace tallix::shell
