// tallix: the operator shell. Shows, clears and sets counters of the
// statistics service at a switch-style prompt, from -c or from a script.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "grammar.h"
#include "interrupt.h"
#include "output.h"
#include "pacer.h"
#include "prompt.h"
#include "session.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_frontend/command_line.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_frontend/switch_access.h"
#include "tallix_frontend/switch_options.h"
#include "tallix_platform/port_directory.h"

namespace sh = tallix::shell;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;

// The shell's transport endpoint.
constexpr uint32_t kXportHandle = 1;

std::string usage(const tallix::frontend::CommandLine& options) {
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
  text += sh::command_reference();
  return text;
}

int status_of(sh::Outcome o) {
  switch (o) {
    case sh::Outcome::kHandled:
    case sh::Outcome::kExit: return kExitOk;
    case sh::Outcome::kInterrupted: return kExitInterrupted;
    case sh::Outcome::kFailed: return kExitFailed;
  }
  return kExitFailed;
}

// Commands after -c, or lines of a script: every one runs; the status is
// that of the worst.
int worst(int a, int b) { return a > b ? a : b; }

}  // namespace

int main(int argc, char** argv) {
  // A show of thousands of ports makes calls of megabytes: keep that
  // memory between calls rather than fault it in again on each.
  tallix::frontend::tune_malloc();
  namespace fe = tallix::frontend;
  fe::SwitchChoice choice(/*daemon_by_default=*/false);
  fe::SwitchOptions& switch_options = choice.options;
  std::vector<std::string> commands;
  bool json = false;
  bool no_pager = false;
  fe::CommandLine options("tallix");
  options
      .value("command", 'c', "COMMAND", "a command",
             "run COMMAND; may be given more than once (run in order)",
             [&](std::string_view v, std::string*) {
               commands.emplace_back(v);
               return true;
             })
      .flag("json", 0, "print interface and VLAN counters as JSON", [&] { json = true; })
      .flag("no-pager", 0, "never page long output through $PAGER", [&] { no_pager = true; });
  fe::add_connect_option(options, &choice,
                         "use a running tallix-statsd (run directory DIR, or the\n"
                         "default one) instead of the embedded switch; also\n"
                         "TALLIX_XPORT=socket with TALLIX_RUN_DIR. The chassis\n"
                         "is the daemon's.");
  fe::add_embedded_option(options, &choice,
                          "the embedded simulated switch (the default; also over\n"
                          "TALLIX_XPORT=socket)");
  fe::add_embedded_switch_options(options, &choice);
  options.flag("manual-clock", 0,
               "the embedded switch's clock moves only while the shell waits\n"
               "(between rate samples and watch refreshes): the same output\n"
               "on every run (with --connect: a daemon started with\n"
               "--manual-clock, moved by the shell)",
               [&] { switch_options.manual_clock = true; });
  options.then_check([&](std::string* why) {
    // TALLIX_XPORT=socket selects the daemon unless the command line chose
    // (an embedded switch's --chassis or --seed is a choice too).
    if (!choice.connect_given && !choice.embedded_given && !choice.chassis_given && !choice.seed_given &&
        fe::daemon_selected_by_environment())
      switch_options.daemon = true;
    return fe::check_switch_choice(choice, why);
  });
  if (auto status = options.read(argc, argv, [&] { return usage(options); })) return *status;
  std::string error;

  sh::check_output_open();
  if (sh::output_failed()) return kExitFailed;
  sh::install_interrupt_handler();
  // Output that cannot be written is reported once, by its error; a reader
  // that went away (EPIPE) ends the shell quietly.
  std::signal(SIGPIPE, SIG_IGN);
  // A daemon is reached when a command needs it, so that help and the
  // grammar work without one; the embedded switch starts at once.
  switch_options.fetch_chassis_at_open = false;
  std::unique_ptr<tallix::frontend::SwitchAccess> sw;
  std::unique_ptr<sh::Pacer> pacer;
  sh::Session session;
  session.xport_handle = kXportHandle;
  // This user's local clears, from the file they last left.
  sh::Baselines baselines(sh::Baselines::default_path());
  {
    std::string why;
    if (!baselines.load(&why)) std::fprintf(stderr, "tallix: local baselines not read: %s\n", why.c_str());
  }
  session.baselines = &baselines;
  // Output longer than the terminal is paged, at the prompt and for -c alike.
  session.pager = !no_pager && isatty(STDOUT_FILENO);
  session.json = json;
  session.open_service = [&](sh::Session& s, std::string* why) {
    if (sw == nullptr) {
      sw = tallix::frontend::open_switch(switch_options, kXportHandle, why);
      if (sw == nullptr) return false;
      // Ctrl-C cuts a wait for the switch's reply short.
      sh::interrupt_transport();
      // A manual clock (the embedded switch's, or a daemon's started so)
      // moves only while the shell waits.
      if (switch_options.manual_clock)
        pacer = std::make_unique<sh::SteppedPacer>(
            [&sw](std::chrono::nanoseconds d) { sw->advance(kXportHandle, d); },
            std::chrono::milliseconds(50));
      else
        pacer = std::make_unique<sh::RealPacer>();
    }
    if (!sw->ready(kXportHandle, why)) return false;
    s.pacer = pacer.get();
    s.ports = tallix::frontend::chassis_ports();
    return true;
  };
  if (switch_options.daemon)
    session.refresh_ports = [](sh::Session& s) {
      tallix::platform::ifidx_relearn_from_daemon();
      auto now = tallix::frontend::chassis_ports();
      const bool same = now.size() == s.ports.size() &&
                        std::equal(now.begin(), now.end(), s.ports.begin(), [](const auto& a, const auto& b) {
                          return a.if_index == b.if_index && a.name == b.name && a.speed_bps == b.speed_bps;
                        });
      if (!same) s.ports = std::move(now);
      return !same;
    };
  if (!switch_options.daemon) {
    if (!session.open_service(session, &error)) {
      std::fprintf(stderr, "tallix: %s\n", error.c_str());
      return kExitFailed;
    }
    session.service_ready = true;
  }

  auto finish = [](int status) { return sh::output_failed() ? kExitFailed : status; };
  if (!commands.empty()) {
    int status = kExitOk;
    for (const auto& c : commands) {
      sh::clear_interrupt();
      const sh::Outcome o = sh::run_line(session, c);
      status = worst(status, status_of(o));
      if (o == sh::Outcome::kExit || o == sh::Outcome::kInterrupted || sh::output_failed()) break;
    }
    return finish(status);
  }
  if (isatty(STDIN_FILENO)) {
    session.clear_screen_on_watch = isatty(STDOUT_FILENO);
    // At the prompt the daemon is looked for at once (interface names then
    // complete); without one the prompt still opens, and each command that
    // needs it looks again.
    if (!session.service_ready) {
      if (session.open_service(session, &error))
        session.service_ready = true;
      else
        std::fprintf(stderr, "tallix: %s; commands that need it will try again\n", error.c_str());
    }
    return finish(sh::run_prompt(session));
  }
  int status = kExitOk;
  std::string line;
  for (unsigned n = 1; std::getline(std::cin, line); ++n) {
    sh::clear_interrupt();
    const sh::Outcome o = sh::run_line(session, line, "line " + std::to_string(n) + ": ");
    status = worst(status, status_of(o));
    if (o == sh::Outcome::kExit || o == sh::Outcome::kInterrupted || sh::output_failed()) break;
  }
  return finish(status);
}
