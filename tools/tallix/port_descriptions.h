// Port descriptions at the prompt: `interface <list> description TEXT`,
// `no interface <list> description`, and the descriptions the views show.
// They go to the switch through the platform, not through the library.
#ifndef TALLIX_SHELL_PORT_DESCRIPTIONS_H
#define TALLIX_SHELL_PORT_DESCRIPTIONS_H

#include <cstdint>
#include <map>
#include <string>

#include "parser.h"
#include "session.h"

namespace tallix::shell {

bool is_description_change(Cmd cmd);
// Sets (or removes) the description of each port listed, in order: one line
// a port ("Ethernet1/5: description \"to spine1 e49\""), or with JSON one
// object with each port's description. Text that is no description is
// refused before any port changes.
Outcome run_description_change(Session& s, const ParsedCommand& c, bool json);

// The ports' descriptions by if_index, asked of the switch now; only the
// ports that have one, and none when the switch does not tell.
std::map<uint32_t, std::string> port_descriptions();
// The description of `if_index` in `all`, or "".
const std::string& description_of(const std::map<uint32_t, std::string>& all, uint32_t if_index);

}  // namespace tallix::shell

#endif
