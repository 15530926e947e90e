// A command as the parser hands it on: which form of the grammar it is and
// the values its words gave.
#ifndef TALLIX_SHELL_PARSED_COMMAND_H
#define TALLIX_SHELL_PARSED_COMMAND_H

#include <cstdint>
#include <string>
#include <vector>

#include "grammar.h"
#include "ifname.h"
#include "output_filter.h"
#include "tallix_frontend/vlan_list.h"

namespace tallix::shell {

using frontend::kVlanMax;
using frontend::kVlanMin;
using frontend::VlanRanges;

struct ParsedCommand {
  Cmd cmd = Cmd::kHelp;
  const CommandDef* def = nullptr;
  bool has_port = false;
  platform::PortInfo port;  // the first (or only) interface named
  PortTable port_list;  // every interface named, in if_index order
  uint32_t number = 0;  // the rate, or the id of a diagnostics command
  bool has_number = false;
  bool has_vlans = false;
  VlanRanges vlans;
  bool json = false;
  std::vector<OutputFilter> filters;  // include, exclude and count, in order
  bool local = false;  // a clear that records a local baseline instead
  bool local_reset = false;  // a clear that drops local baselines
  bool watch = false;
  uint32_t watch_seconds = kWatchDefaultSeconds;
  std::vector<std::string> help_words;  // what followed "help"
  std::string text;  // a kText element's text, as typed (its ends' blanks left out)
};

}  // namespace tallix::shell

#endif
