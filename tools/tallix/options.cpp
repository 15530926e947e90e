#include "options.h"

#include <cstdio>
#include <string_view>

#include "grammar.h"
#include "tallix_frontend/command_line.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/option_values.h"

namespace tallix::shell {

namespace {

constexpr int kExitUsage = 2;

std::string usage(const frontend::CommandLine& options) {
  std::string text =
      "usage: tallix [options]                 the prompt (or a script on standard input)\n"
      "       tallix [options] -c COMMAND ...  run the commands and exit\n"
      "\n"
      "options:\n";
  text += options.help();
  text +=
      "\n"
      "Scripts: one command a line; blank lines and lines starting with # or ! are skipped.\n"
      "Exit status: 0 when every command was handled; 1 when one was not understood,\n"
      "could not be done or failed (the service did not answer, refused, or has no such\n"
      "object), or output could not be written; 2 for bad options; 130 when Ctrl-C\n"
      "stopped a command (the commands after it do not run).\n"
      "\n"
      "Commands:\n";
  text += command_reference();
  return text;
}

}  // namespace

bool parse_options(int argc, char** argv, ShellOptions* out, int* status) {
  frontend::SwitchOptions& sw = out->switch_options;
  bool help = false;
  frontend::CommandLine options;
  options
      .value("command", 'c', "COMMAND", "a command",
             "run COMMAND; may be given more than once (run in order)",
             [&](std::string_view v, std::string*) {
               out->commands.emplace_back(v);
               return true;
             })
      .flag("json", 0, "print interface and VLAN counters as JSON", [&] { out->json = true; })
      .flag("no-pager", 0, "never page long output through $PAGER", [&] { out->no_pager = true; })
      .optional_value("connect", "DIR",
                      "use a running tallix-statsd (run directory DIR, or the\n"
                      "default one) instead of the embedded switch; also\n"
                      "TALLIX_XPORT=socket with TALLIX_RUN_DIR. The chassis\n"
                      "is the daemon's.",
                      [&](std::string_view v, std::string*) {
                        sw.daemon = true;
                        sw.run_dir = v;
                        return true;
                      })
      .value("chassis", 0, "FILE", "a file", "the embedded switch's chassis file",
             [&](std::string_view v, std::string* error) {
               sw.chassis_file = v;
               std::string why;
               if (sim::check_chassis_file(sw.chassis_file, &why)) return true;
               *error = "--chassis: " + why;
               return false;
             })
      .value("seed", 0, "N", "a number", "the embedded switch's traffic seed (default 1)",
             [&](std::string_view v, std::string* error) {
               std::string why;
               if (sim::parse_seed(std::string(v), &sw.seed, &why)) return true;
               *error = "--seed: " + why;
               return false;
             })
      .flag("manual-clock", 0,
            "the embedded switch's clock moves only while the shell waits\n"
            "(between rate samples and watch refreshes): the same output\n"
            "on every run (with --connect: a daemon started with\n"
            "--manual-clock, moved by the shell)",
            [&] { sw.manual_clock = true; })
      .flag("help", 'h', "this text", [&] { help = true; })
      .unknown_hint(" (tallix --help lists them)");
  std::string error;
  if (!options.parse(argc, argv, &error)) {
    std::fprintf(stderr, "tallix: %s\n", error.c_str());
    *status = kExitUsage;
    return false;
  }
  if (help) {
    *status = frontend::write_help(stdout, usage(options), "tallix");
    return false;
  }
  return true;
}

}  // namespace tallix::shell
