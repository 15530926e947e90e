// tallix: the operator shell. Shows, clears and sets counters of the
// statistics service at a switch-style prompt, from -c or from a script.
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>

#include "dispatch.h"
#include "interrupt.h"
#include "options.h"
#include "output.h"
#include "prompt.h"
#include "session.h"
#include "switch_link.h"
#include "tallix_frontend/malloc_tuning.h"

namespace sh = tallix::shell;

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitInterrupted = 130;

// The shell's transport endpoint.
constexpr uint32_t kXportHandle = 1;

int status_of(sh::Outcome o) {
  switch (o) {
    case sh::Outcome::kHandled:
    case sh::Outcome::kExit: return kExitOk;
    case sh::Outcome::kInterrupted: return kExitInterrupted;
    case sh::Outcome::kFailed: return kExitFailed;
  }
  return kExitFailed;
}

// The next command and what goes before its messages ("line N: "); false
// when there are no more.
using LineSource = std::function<bool(std::string* line, std::string* where)>;

// Commands after -c, or lines of a script: every one runs (until exit,
// Ctrl-C or output that cannot be written); the status is that of the worst.
int run_lines(sh::Session& session, const LineSource& next) {
  int status = kExitOk;
  std::string line, where;
  while (next(&line, &where)) {
    sh::clear_interrupt();
    const sh::Outcome o = sh::run_line(session, line, where);
    status = std::max(status, status_of(o));
    if (o == sh::Outcome::kExit || o == sh::Outcome::kInterrupted || sh::output_failed()) break;
  }
  return status;
}

// This user's local clears, from the file they last left.
void load_baselines(sh::Baselines& baselines) {
  std::string why;
  if (!baselines.load(&why)) std::fprintf(stderr, "tallix: local baselines not read: %s\n", why.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // A show of thousands of ports makes calls of megabytes: keep that
  // memory between calls rather than fault it in again on each.
  tallix::frontend::tune_malloc();

  // Parse.
  sh::ShellOptions options;
  int status = kExitOk;
  if (!sh::parse_options(argc, argv, &options, &status)) return status;
  tallix::frontend::SwitchOptions& switch_options = options.switch_options;

  // Set up.
  sh::check_output_open();
  if (sh::output_failed()) return kExitFailed;
  sh::install_interrupt_handler();
  // Output that cannot be written is reported once, by its error; a reader
  // that went away (EPIPE) ends the shell quietly.
  std::signal(SIGPIPE, SIG_IGN);
  // A daemon is reached when a command needs it, so that help and the
  // grammar work without one; the embedded switch starts at once.
  switch_options.fetch_chassis_at_open = false;
  sh::SwitchLink link(switch_options, kXportHandle);
  sh::Baselines baselines(sh::Baselines::default_path());
  load_baselines(baselines);
  sh::Session session;
  session.xport_handle = kXportHandle;
  session.baselines = &baselines;
  // Output longer than the terminal is paged, at the prompt and for -c alike.
  session.pager = !options.no_pager && isatty(STDOUT_FILENO);
  session.json = options.json;
  session.open_service = [&link](sh::Session& s, std::string* why) { return link.open(s, why); };
  if (switch_options.daemon) session.refresh_ports = sh::SwitchLink::refresh_ports;
  const bool prompt = options.commands.empty() && isatty(STDIN_FILENO);
  // The embedded switch starts at once; at the prompt a daemon is looked for
  // at once too (interface names then complete), and without one the prompt
  // still opens and each command that needs it looks again.
  if (!switch_options.daemon || prompt) {
    std::string error;
    if (session.open_service(session, &error)) {
      session.service_ready = true;
    } else if (!switch_options.daemon) {
      std::fprintf(stderr, "tallix: %s\n", error.c_str());
      return kExitFailed;
    } else {
      std::fprintf(stderr, "tallix: %s; commands that need it will try again\n", error.c_str());
    }
  }

  // Run: the prompt, the -c commands, or a script on standard input.
  if (prompt) {
    session.clear_screen_on_watch = isatty(STDOUT_FILENO);
    status = sh::run_prompt(session);
  } else if (!options.commands.empty()) {
    size_t next = 0;
    status = run_lines(session, [&](std::string* line, std::string* where) {
      if (next == options.commands.size()) return false;
      *line = options.commands[next++];
      where->clear();
      return true;
    });
  } else {
    unsigned n = 0;
    status = run_lines(session, [&](std::string* line, std::string* where) {
      if (!std::getline(std::cin, *line)) return false;
      *where = "line " + std::to_string(++n) + ": ";
      return true;
    });
  }
  return sh::output_failed() ? kExitFailed : status;
}
