// The shell's command-line options.
#ifndef TALLIX_SHELL_OPTIONS_H
#define TALLIX_SHELL_OPTIONS_H

#include <string>
#include <vector>

#include "tallix_frontend/switch_access.h"

namespace tallix::shell {

struct ShellOptions {
  frontend::SwitchOptions switch_options;
  std::vector<std::string> commands;  // -c, in order
  bool json = false;
  bool no_pager = false;
};

// Reads the options into *out. False when the program is to end at once
// with *status: --help or --version written (0, or 1 when it could not
// be), or bad options (2, one line on standard error). TALLIX_XPORT=socket
// is applied here: switch_options.daemon says which switch was chosen.
bool parse_options(int argc, char** argv, ShellOptions* out, int* status);

}  // namespace tallix::shell

#endif
