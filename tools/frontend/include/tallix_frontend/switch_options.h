// The options that choose and shape a program's switch, the same in every
// program that has them: --connect [DIR], --embedded, --chassis FILE,
// --seed N and the daemon's --run-dir DIR. Each value is checked when the
// command line is read, with the same check and message everywhere, so a
// mistake ends the program at start (status 2, one line) rather than after
// it has begun serving: a chassis file is read and parsed then, a run
// directory that names something else than a directory is refused.
#ifndef TALLIX_FRONTEND_SWITCH_OPTIONS_H
#define TALLIX_FRONTEND_SWITCH_OPTIONS_H

#include <cstdint>
#include <string>

#include "tallix_frontend/command_line.h"
#include "tallix_frontend/switch_access.h"

namespace tallix::frontend {

// The switch chosen on a command line. `options.daemon` starts as the
// program's default (the shell's is the embedded switch, the exporter's and
// the agent's a daemon) and follows --connect and --embedded.
struct SwitchChoice {
  explicit SwitchChoice(bool daemon_by_default) { options.daemon = daemon_by_default; }
  SwitchOptions options;
  bool connect_given = false;
  bool embedded_given = false;
  bool chassis_given = false;
  bool seed_given = false;
};

// --connect [DIR]: a running tallix-statsd, of run directory DIR or the
// default one.
CommandLine& add_connect_option(CommandLine& table, SwitchChoice* choice, const char* help);
// --embedded: the simulated switch inside the program.
CommandLine& add_embedded_option(CommandLine& table, SwitchChoice* choice, const char* help);
// --chassis FILE and --seed N of the embedded switch.
CommandLine& add_embedded_switch_options(CommandLine& table, SwitchChoice* choice);

// The daemon's own: --chassis FILE and --seed N of the switch it serves,
// --run-dir DIR where it serves.
CommandLine& add_chassis_option(CommandLine& table, std::string* path, const char* help);
CommandLine& add_seed_option(CommandLine& table, uint64_t* seed, const char* help);
CommandLine& add_run_dir_option(CommandLine& table, std::string* dir, const char* help);

// What no single option can say: --connect and --embedded exclude each
// other; --chassis and --seed are for the embedded switch. False with the
// reason otherwise. For TALLIX_XPORT=socket, which selects the daemon where
// neither option is given, call it after applying that.
bool check_switch_choice(const SwitchChoice& choice, std::string* error);

// The checks behind the options, for other front ends of the same values.
bool check_chassis_value(const std::string& path, std::string* why);
bool check_run_dir_value(const std::string& dir, std::string* why);

}  // namespace tallix::frontend

#endif
