// A port's state in the shell's words, the same in every text and JSON
// object: admin up or down (shut down or not), oper up or down (whether it
// counts traffic), link connected or unplugged (the cable), and the one-word
// status of the status view that sums the three up.
#ifndef TALLIX_SHELL_PORT_WORDS_H
#define TALLIX_SHELL_PORT_WORDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "tallix_platform/ports.h"

namespace tallix::shell {

// "up" or "down": the admin and the oper state.
const char* up_down(bool up);
// "connected" or "unplugged": the link.
const char* link_word(bool connected);
// "connected" (oper up), "disabled" (admin down) or "notconnect" (admin up,
// oper down: the link unplugged, or a port-channel without an up member).
const char* port_status_word(bool admin_up, bool oper_up);
// "admin up, oper down, link unplugged".
std::string state_words(bool admin_up, bool oper_up, bool link_connected);

// An age as switch CLIs print it: "45s", "3m12s", "2h05m", "3d04h".
std::string age_text(int64_t seconds);

// Every port's state, as the switch told it, in if_index order.
using PortStates = std::vector<IfidxPortState>;
// The state of one port, or null when the switch did not tell it.
const IfidxPortState* find_port_state(const PortStates& states, uint32_t if_index);

}  // namespace tallix::shell

#endif
