// Interface names as an operator types them: "Ethernet1/5", "ethernet 1/5",
// "eth1/5", "e1/5", "port-channel7", "po7", in any case. Resolved against the
// chassis table of the interface-index service.
#ifndef TALLIX_SHELL_IFNAME_H
#define TALLIX_SHELL_IFNAME_H

#include <string>
#include <string_view>
#include <vector>

#include "tallix_platform/ifidx.h"

namespace tallix::shell {

using PortTable = std::vector<platform::PortInfo>;

enum class Fit { kNo, kYes, kBad };  // not this kind of value, a good one, a bad one

// kNo when the text does not look like an interface name at all (a keyword);
// kBad with a one-line *error when it looks like one but names no port.
Fit resolve_interface(std::string_view text, const PortTable& ports, platform::PortInfo* port,
                      std::string* error);

// True when `word` could be the type half of a name typed apart from its
// number ("ethernet 1/5", "po 7").
bool is_interface_type_word(std::string_view word);

// The start of a name as typed with its type word in full: "e1/1" ->
// "Ethernet1/1", "po" -> "port-channel"; other text as it is.
std::string long_form_prefix(std::string_view typed);

// A short description of the chassis' ports: "Ethernet1/1-48, Ethernet2/1-48, port-channel1-4".
std::string describe_ports(const PortTable& ports);

}  // namespace tallix::shell

#endif
