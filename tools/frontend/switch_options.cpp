/*
 * Adds the switch options to a CommandLine table and checks their values as they are parsed. The
 * setters keep the pointers they are given, so the targets must outlive the parsing. A chassis
 * file or directory that is refused leaves its target unchanged. check_switch_choice belongs after
 * parsing, when the given flags show which options came together, in whatever order.
 */
#include "tallix_frontend/switch_options.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tallix_frontend/option_values.h"
#include "tallix_sim/chassis.h"

namespace tallix::frontend {

bool check_chassis_value(const std::string& path, std::string* why) {
  // Read and parsed whole, as the switch will at its start: a file that
  // does not parse is refused here, not logged after the program began.
  sim::Chassis chassis;
  std::string error;
  if (sim::load_chassis_file(path, &chassis, &error)) return true;
  // A parse error names its line; the file's name goes before it.
  *why = error.rfind("line ", 0) == 0 ? path + ": " + error : error;
  return false;
}

bool check_run_dir_value(const std::string& dir, std::string* why) {
  // One that does not exist yet is made by the daemon, or waited for by a
  // client; its owner and mode are checked when it is used.
  struct stat st {};
  // Passes an empty name and every failure of stat, not only a missing path; what is refused is
  // something that exists and is not a directory.
  if (dir.empty() || ::stat(dir.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return true;
  *why = dir + ": is not a directory";
  return false;
}

CommandLine& add_connect_option(CommandLine& table, SwitchChoice* choice, const char* help) {
  return table.optional_value("connect", "DIR", help, [choice](std::string_view v, std::string* why) {
    // An empty value passes and leaves run_dir empty, for which open_switch takes the default
    // directory.
    if (!check_run_dir_value(std::string(v), why)) return false;
    choice->connect_given = true;
    choice->options.daemon = true;
    choice->options.run_dir = v;
    return true;
  });
}

CommandLine& add_embedded_option(CommandLine& table, SwitchChoice* choice, const char* help) {
  return table.flag("embedded", 0, help, [choice] {
    // --connect and --embedded both overwrite options.daemon, so the later one would win silently;
    // the two given flags keep the clash visible to check_switch_choice.
    choice->embedded_given = true;
    choice->options.daemon = false;
  });
}

namespace {

// `given` may be null, as from add_chassis_option, which has no flag to record.
CommandLine::Setter chassis_setter(std::string* path, bool* given) {
  return [path, given](std::string_view v, std::string* why) {
    if (!check_chassis_value(std::string(v), why)) return false;
    *path = v;
    if (given != nullptr) *given = true;
    return true;
  };
}

CommandLine::Setter seed_setter(uint64_t* seed, bool* given) {
  return [seed, given](std::string_view v, std::string* why) {
    // parse_seed fills *seed itself; `given` is set only once it has accepted the value.
    if (!parse_seed(v, seed, why)) return false;
    if (given != nullptr) *given = true;
    return true;
  };
}

}  // namespace

CommandLine& add_chassis_option(CommandLine& table, std::string* path, const char* help) {
  return table.value("chassis", 0, "FILE", "a file", help, chassis_setter(path, nullptr));
}

CommandLine& add_seed_option(CommandLine& table, uint64_t* seed, const char* help) {
  return table.value("seed", 0, "N", "a number", help, seed_setter(seed, nullptr));
}

CommandLine& add_run_dir_option(CommandLine& table, std::string* dir, const char* help) {
  return table.value("run-dir", 0, "DIR", "a directory", help, [dir](std::string_view v, std::string* why) {
    if (!check_run_dir_value(std::string(v), why)) return false;
    *dir = v;
    return true;
  });
}

// The given flags are needed because a value alone does not tell: an explicit --seed 1 looks the
// same as the default.
CommandLine& add_embedded_switch_options(CommandLine& table, SwitchChoice* choice) {
  return table
      .value("chassis", 0, "FILE", "a file", "the embedded switch's chassis file",
             chassis_setter(&choice->options.chassis_file, &choice->chassis_given))
      .value("seed", 0, "N", "a number", "the embedded switch's traffic seed, 0 to 2^64-1 (default 1)",
             seed_setter(&choice->options.seed, &choice->seed_given));
}

bool check_switch_choice(const SwitchChoice& choice, std::string* error) {
  if (choice.connect_given && choice.embedded_given) {
    *error = "--connect and --embedded exclude each other";
    return false;
  }
  // Tests daemon rather than connect_given, so a choice that starts out with daemon true is
  // covered too. When both options were given, the message names --chassis.
  if (choice.options.daemon && (choice.chassis_given || choice.seed_given)) {
    *error = std::string(choice.chassis_given ? "--chassis" : "--seed") +
             ": for the embedded switch (--embedded); a daemon's chassis and traffic are its own";
    return false;
  }
  return true;
}

}  // namespace tallix::frontend
