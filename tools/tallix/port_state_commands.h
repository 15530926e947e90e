// The port manager's commands and view: shutting interfaces down and
// enabling them, pulling and plugging the simulated switch's cables, and
// `show interface status`. They go to the switch's control requests (with
// either transport), not through the library.
#ifndef TALLIX_SHELL_PORT_STATE_COMMANDS_H
#define TALLIX_SHELL_PORT_STATE_COMMANDS_H

#include "parser.h"
#include "port_words.h"
#include "session.h"

namespace tallix::shell {

bool is_port_change(Cmd cmd);
// shutdown / no shutdown / set interface ... link down|up: one line per
// port saying what it is now ("Ethernet1/5: admin down, oper down, link
// connected"), or with JSON one object with each port's state.
Outcome run_port_change(Session& s, const ParsedCommand& c, bool json);
// show interface [<list>] status.
Outcome run_port_status(Session& s, const ParsedCommand& c, bool json);

// Under a table of interface counters: the ports of `if_indexes` that are
// down, "Down (counting nothing): Ethernet1/5 (disabled), ...", or nothing
// when all are up or `states` does not tell.
std::string down_ports_note(const Session& s, const PortStates& states,
                            const std::vector<uint32_t>& if_indexes);
// One port's state for the one-port summary: "connected (admin up, oper
// up, link connected), last change 3m12s ago (2 changes)"; empty when not
// told.
std::string port_state_text(const PortStates& states, uint32_t if_index);

}  // namespace tallix::shell

#endif
