// How a command is named back to the operator and how its failures are
// reported: the command's words as understood, the one-line failure form,
// (the counts it prints are units.h's counted()).
#ifndef TALLIX_SHELL_COMMAND_REPORT_H
#define TALLIX_SHELL_COMMAND_REPORT_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "parser.h"
#include "session.h"
#include "tallix/constants.h"

namespace tallix::shell {

// "10-11,20"
std::string vlan_list_text(const VlanRanges& vlans);
// The command as understood: "show interface Ethernet1/5 counters".
std::string command_words(const ParsedCommand& c);
// Why a VLAN list failed: none of its VLANs is in the service's table.
std::string none_present(const VlanRanges& vlans);

// Reports the command's failure in one line on standard error (or keeps it
// for a JSON result, when the session says so) and fails the command.
Outcome failed(Session& s, const ParsedCommand& c, const std::string& reason,
               uint32_t code = TALLIX_E_FAILED);
// A client API call that failed: interrupted by Ctrl-C, or failed with the
// reason of its code.
Outcome client_failure(Session& s, const ParsedCommand& c, uint32_t rc);

// Text as the operator reads it: a handler's output that stops mid-line
// ("Counters NULL") ends with a newline before anything else is printed.
void put_text(const std::string& text);

}  // namespace tallix::shell

#endif
