/*
 * Turns the command line into a ShellOptions and composes the help text. The callbacks for
 * commands and output flags write straight into the caller's struct, while the options that pick a
 * switch gather in a local SwitchChoice, which is copied out after reading. A last check settles
 * daemon against embedded switch, because the environment counts only when the command line made
 * no choice.
 */
#include "options.h"

#include <cstdio>
#include <optional>
#include <string_view>

#include "grammar.h"
#include "tallix_frontend/command_line.h"
#include "tallix_frontend/switch_options.h"

namespace tallix::shell {

namespace {

std::string usage(const frontend::CommandLine& options) {
  std::string text =
      "usage: tallix [options]                 the prompt (or a script on standard input)\n"
      "       tallix [options] -c COMMAND ...  run the commands and exit\n"
      "\n"
      "options:\n";
  text += options.help();
  // Scripts rely on these statuses: 0, 1 and 130 have to match the constants in main.cpp, where
  // run_lines() keeps the highest one seen.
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
  text += "\nValues, filters and local clears:\n" + usage_notes();
  text += "\nExamples:\n" + examples_text();
  return text;
}

}  // namespace

bool parse_options(int argc, char** argv, ShellOptions* out, int* status) {
  frontend::SwitchChoice choice(/*daemon_by_default=*/false);
  frontend::CommandLine options("tallix");
  options
      .value("command", 'c', "COMMAND", "a command",
             "run COMMAND; may be given more than once (run in order)",
             [&](std::string_view v, std::string*) {
               // The view is copied into a string of its own, appended in the order typed, which
               // is the order main() runs the commands in.
               out->commands.emplace_back(v);
               return true;
             })
      .flag("json", 0, "print interface and VLAN counters as JSON", [&] { out->json = true; })
      .flag("no-pager", 0, "never page long output through $PAGER", [&] { out->no_pager = true; });
  frontend::add_connect_option(options, &choice,
                               "use a running tallix-statsd (run directory DIR, or the\n"
                               "default one) instead of the embedded switch; also\n"
                               "TALLIX_XPORT=socket with TALLIX_RUN_DIR. The chassis\n"
                               "is the daemon's.");
  frontend::add_embedded_option(options, &choice,
                                "the embedded simulated switch (the default; also over\n"
                                "TALLIX_XPORT=socket)");
  frontend::add_embedded_switch_options(options, &choice);
  options
      .flag("manual-clock", 0,
            "the embedded switch's clock moves only while the shell waits\n"
            "(between rate samples and watch refreshes): the same output\n"
            "on every run (with --connect: a daemon started with\n"
            "--manual-clock, moved by the shell)",
            [&] { choice.options.manual_clock = true; })
      .then_check([&](std::string* why) {
        // TALLIX_XPORT=socket selects the daemon unless the command line
        // chose (an embedded switch's --chassis or --seed is a choice too).
        if (!choice.connect_given && !choice.embedded_given && !choice.chassis_given && !choice.seed_given &&
            frontend::daemon_selected_by_environment())
          choice.options.daemon = true;
        // Comes after the environment was applied, so that the final choice is what gets checked.
        // With TALLIX_XPORT=socket, a bare --seed 7 still leaves the daemon unselected.
        return frontend::check_switch_choice(choice, why);
      });
  // A value means the program ends with that status, no value that it goes on. The usage text is a
  // callback because it reads the options registered above.
  const std::optional<int> end = options.read(argc, argv, [&] { return usage(options); });
  out->switch_options = choice.options;
  if (end) *status = *end;
  return !end;
}

}  // namespace tallix::shell
