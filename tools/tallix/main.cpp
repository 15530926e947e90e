// tallix: the operator shell. Shows, clears and sets counters of the
// statistics service at a switch-style prompt, from -c or from a script.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "backend.h"
#include "grammar.h"
#include "interrupt.h"
#include "prompt.h"
#include "session.h"
#include "tallix_platform/ifidx.h"
#include "tallix_tools/malloc_tuning.h"

namespace sh = tallix::shell;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitInterrupted = 130;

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
  // A show of thousands of ports makes calls of megabytes: keep that
  // memory between calls rather than fault it in again on each.
  tallix::tools::tune_malloc();
  sh::BackendOptions backend_options;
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
      backend_options.connect = true;
      if (i + 1 < argc && argv[i + 1][0] != '-') backend_options.run_dir = argv[++i];
    } else if (a == "--chassis") {
      backend_options.chassis_file = value("a file");
    } else if (a == "--seed") {
      const std::string v = value("a number");
      char* end = nullptr;
      backend_options.seed = std::strtoull(v.c_str(), &end, 10);
      if (v.empty() || *end != '\0') {
        std::fprintf(stderr, "tallix: --seed needs a number, not '%s'\n", v.c_str());
        return kExitUsage;
      }
    } else if (a == "--manual-clock") {
      backend_options.manual_clock = true;
    } else if (a == "-h" || a == "--help") {
      usage(stdout);
      return kExitOk;
    } else {
      std::fprintf(stderr, "tallix: unknown option '%s' (tallix --help lists them)\n", a.c_str());
      return kExitUsage;
    }
  }

  sh::install_interrupt_handler();
  std::string error;
  auto backend = sh::open_backend(backend_options, &error);
  if (backend == nullptr) {
    std::fprintf(stderr, "tallix: %s\n", error.c_str());
    return kExitFailed;
  }
  sh::Session session;
  session.pacer = &backend->pacer();
  session.xport_handle = backend_options.xport_handle;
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
