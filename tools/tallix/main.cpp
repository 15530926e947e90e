// tallix: the operator shell. Shows, clears and sets counters of the
// statistics service at a switch-style prompt, from -c or from a script.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "grammar.h"
#include "interrupt.h"
#include "pacer.h"
#include "prompt.h"
#include "session.h"
#include "tallix_frontend/switch_access.h"
#include "tallix_platform/ifidx.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/option_values.h"

namespace sh = tallix::shell;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

// The shell's transport endpoint.
constexpr uint32_t kXportHandle = 1;

void usage(FILE* to) {
  std::fputs(
      "usage: tallix [options]                 the prompt (or a script on standard input)\n"
      "       tallix [options] -c COMMAND ...  run the commands and exit\n"
      "\n"
      "options:\n"
      "  -c, --command COMMAND  run COMMAND; may be given more than once (run in order)\n"
      "  --json                 print interface and VLAN counters as JSON\n"
      "  --connect [DIR]        use a running tallix-statsd (run directory DIR, or the\n"
      "                         default one) instead of the embedded switch; also\n"
      "                         TALLIX_XPORT=socket with TALLIX_RUN_DIR. The chassis\n"
      "                         is the daemon's.\n"
      "  --chassis FILE         the embedded switch's chassis file\n"
      "  --seed N               the embedded switch's traffic seed (default 1)\n"
      "  --manual-clock         the embedded switch's clock moves only while the shell waits\n"
      "                         (between rate samples and watch refreshes): the same output\n"
      "                         on every run (with --connect: a daemon started with\n"
      "                         --manual-clock, moved by the shell)\n"
      "  -h, --help             this text\n"
      "\n"
      "Scripts: one command a line; blank lines and lines starting with # or ! are skipped.\n"
      "Exit status: 0 when every command was handled, 1 when one failed or was not\n"
      "understood, 2 for bad options, 130 when Ctrl-C stopped a command.\n"
      "\n"
      "Commands:\n",
      to);
  std::fputs(sh::command_reference().c_str(), to);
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
  tallix::frontend::SwitchOptions switch_options;
  std::vector<std::string> commands;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> std::string {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "tallix: %s needs %s\n", a.c_str(), what);
        std::exit(kExitUsage);
      }
      return argv[++i];
    };
    if (a == "-c" || a == "--command") {
      commands.push_back(value("a command"));
    } else if (a == "--json") {
      json = true;
    } else if (a == "--connect") {
      switch_options.daemon = true;
      if (i + 1 < argc && argv[i + 1][0] != '-') switch_options.run_dir = argv[++i];
    } else if (a == "--chassis") {
      switch_options.chassis_file = value("a file");
      std::string why;
      if (!tallix::sim::check_chassis_file(switch_options.chassis_file, &why)) {
        std::fprintf(stderr, "tallix: --chassis: %s\n", why.c_str());
        return kExitUsage;
      }
    } else if (a == "--seed") {
      const std::string v = value("a number");
      std::string why;
      if (!tallix::sim::parse_seed(v, &switch_options.seed, &why)) {
        std::fprintf(stderr, "tallix: --seed: %s\n", why.c_str());
        return kExitUsage;
      }
    } else if (a == "--manual-clock") {
      switch_options.manual_clock = true;
    } else if (a == "-h" || a == "--help") {
      usage(stdout);
      return kExitOk;
    } else {
      std::fprintf(stderr, "tallix: unknown option '%s' (tallix --help lists them)\n", a.c_str());
      return kExitUsage;
    }
  }

  sh::install_interrupt_handler();
  if (tallix::frontend::daemon_selected_by_environment()) switch_options.daemon = true;
  std::string error;
  auto sw = tallix::frontend::open_switch(switch_options, kXportHandle, &error);
  if (sw == nullptr) {
    std::fprintf(stderr, "tallix: %s\n", error.c_str());
    return kExitFailed;
  }
  // Ctrl-C cuts a wait for the switch's reply short.
  sh::interrupt_transport();
  // A manual clock (the embedded switch's, or a daemon's started so) moves
  // only while the shell waits.
  std::unique_ptr<sh::Pacer> pacer;
  if (switch_options.manual_clock)
    pacer = std::make_unique<sh::SteppedPacer>([&sw](std::chrono::nanoseconds d) { sw->advance(kXportHandle, d); },
                                               std::chrono::milliseconds(50));
  else
    pacer = std::make_unique<sh::RealPacer>();
  sh::Session session;
  session.pacer = pacer.get();
  session.xport_handle = kXportHandle;
  session.ports = tallix::platform::ifidx_ports();
  session.json = json;

  if (!commands.empty()) {
    int status = kExitOk;
    for (const auto& c : commands) {
      sh::clear_interrupt();
      const sh::Outcome o = sh::run_line(session, c);
      status = worst(status, status_of(o));
      if (o == sh::Outcome::kExit || o == sh::Outcome::kInterrupted) break;
    }
    return status;
  }
  if (isatty(STDIN_FILENO)) {
    session.clear_screen_on_watch = isatty(STDOUT_FILENO);
    return sh::run_prompt(session);
  }
  int status = kExitOk;
  std::string line;
  for (unsigned n = 1; std::getline(std::cin, line); ++n) {
    sh::clear_interrupt();
    const sh::Outcome o = sh::run_line(session, line, "line " + std::to_string(n) + ": ");
    status = worst(status, status_of(o));
    if (o == sh::Outcome::kExit || o == sh::Outcome::kInterrupted) break;
  }
  return status;
}
