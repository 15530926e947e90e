// tallix-statsd: the simulated switch's statistics service as a daemon,
// behind a Unix SOCK_SEQPACKET socket in the run directory.
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "tallix_frontend/command_line.h"
#include "tallix_frontend/help_examples.h"
#include "tallix_frontend/log_line.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_frontend/option_values.h"
#include "tallix_frontend/stop_signals.h"
#include "tallix_frontend/switch_options.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/service.h"
#include "tallix_sim/socket_server.h"

namespace {

std::string usage(const tallix::frontend::CommandLine& options) {
  std::string text =
      "usage: tallix-statsd [--run-dir DIR] [--chassis FILE] [--seed N] [--manual-clock] [--flat-traffic]\n"
      "                     [--max-connections N] [--per-client N] [--send-timeout SECONDS]\n"
      "                     [--idle-timeout SECONDS] [--frames-only] [--help] [--version]\n"
      "\n"
      "Runs the simulated switch's statistics service behind a Unix socket.\n";
  // The option descriptions come from the table, so an option added in main shows up here by
  // itself; the synopsis above is plain text and has to be edited by hand.
  text += options.help();
  text +=
      "Clients select the socket transport with TALLIX_XPORT=socket (and the same\n"
      "TALLIX_RUN_DIR). SIGTERM or SIGINT stops the daemon. SIGUSR1 frees now the reply\n"
      "pages of every connection waiting for a request, as its send timeout would (one\n"
      "log line says how many; pages a client marks it reads are kept).\n";
  text += tallix::frontend::examples_section({
      {"tallix-statsd --run-dir /tmp/tallix-demo &",
       "the simulated switch, for tallix --connect /tmp/tallix-demo"},
      {"tallix-statsd --manual-clock --seed 7",
       "a clock that moves only when a client moves it: the same counters on every run"},
      {"tallix-statsd --chassis my-chassis.txt",
       "another chassis (docs/simulated-switch.md gives its format)"},
  });
  return text;
}

using tallix::frontend::log_line;

}  // namespace

// Runs in a fixed order: options, run directory, signal blocking, service, socket server, then a
// loop on signals until one other than SIGUSR1 arrives. A failed set-up step logs its reason and
// returns 1, a stop by signal returns 0, and an option that ends the program early returns the
// status the table gives.
int main(int argc, char** argv) {
  // Replies of a large chassis run to megabytes, built and freed on every
  // request: the daemon keeps that memory instead of mapping and unmapping
  // it (and faulting its pages in again) each time.
  tallix::frontend::tune_malloc();
  tallix::frontend::set_log_program("tallix-statsd");
  namespace sim = tallix::sim;
  using std::chrono::milliseconds;
  // The option callbacks below hold pointers or references to these four, so they are declared
  // before the table and keep their defaults where an option is not given.
  sim::SimConfig config;
  sim::ServerLimits limits;
  std::string run_dir;
  bool flat_traffic = false;
  namespace fe = tallix::frontend;
  // The inner lambda copies the pointer because it runs when the option is read, after this call
  // has returned. Zero is refused, so neither connection limit can be set to none at all.
  auto count = [](size_t* to) {
    return fe::whole_value(1, 65536, [to](uint64_t n) { *to = static_cast<size_t>(n); });
  };
  // The lower bound is 1 ms, so a timeout of 0 cannot be asked for. The upper one differs by
  // option: 3'600'000 ms is an hour for sending, 86'400'000 ms a day for idling.
  auto seconds = [](milliseconds hi, milliseconds* to) {
    return fe::seconds_value(milliseconds(1), hi, [to](milliseconds d) { *to = d; });
  };
  fe::CommandLine options("tallix-statsd");
  fe::add_run_dir_option(options, &run_dir,
                         "directory of the socket (default: $TALLIX_RUN_DIR,\n"
                         "else $XDG_RUNTIME_DIR/tallix, else /tmp/tallix-UID)");
  fe::add_chassis_option(options, &config.chassis_file,
                         "chassis file (default: two line cards of 48 ports,\n"
                         "port-channels 1, 2, 3 and 7, VLANs 1, 10-20, 100-199, 4000-4094)");
  fe::add_seed_option(options, &config.seed, "the traffic seed, 0 to 2^64-1 (default 1)");
  options
      .flag("manual-clock", 0,
            "simulated time moves only when a client advances it\n"
            "(the traffic is then flat and starts at zero)",
            [&] { config.manual_clock = true; })
      .flag("flat-traffic", 0,
            "every flow at a constant rate from zero (default with a running\n"
            "clock: a daily curve with bursts, six hours already counted)",
            [&] { flat_traffic = true; })
      .value("max-connections", 0, "N", "a number", "connections served at once (default 128)",
             count(&limits.max_connections))
      .value("per-client", 0, "N", "a number", "connections one client process may hold (default 32)",
             count(&limits.per_client))
      .value("send-timeout", 0, "SECONDS", "a number",
             "a reply not taken by its client within this is dropped,\n"
             "and the connection with it (default 5)",
             seconds(milliseconds(3'600'000), &limits.send_timeout))
      .value("idle-timeout", 0, "SECONDS", "a number",
             "a connection without a request for this long is closed\n"
             "(default 60)",
             seconds(milliseconds(86'400'000), &limits.idle_timeout))
      .value("spin-us", 0, "N", "a number",
             "after a reply to a client that spins for its replies, look\n"
             "for its next request this many microseconds before\n"
             "sleeping (default: $TALLIX_XPORT_SPIN_US, else 0)",
             fe::whole_value(0, 10000, [&](uint64_t n) { limits.spin = std::chrono::microseconds(n); }))
      .flag("no-follow-cpu", 0,
            "serve each connection wherever the kernel places its thread\n"
            "(default: on the CPU its client sends from, while neither\n"
            "side spins)",
            [&] { limits.follow_client_cpu = false; })
      .flag("frames-only", 0, "refuse the reply regions clients offer: every reply in frames",
            [&] { limits.shared_replies = false; });
  // A status here means the program is to end now with that value. The usage text is built from
  // the finished table, and only if it is called for.
  if (auto status = options.read(argc, argv, [&] { return usage(options); })) return *status;
  // Has to follow the reading of the options, since it takes both config and flat_traffic as the
  // command line left them.
  sim::make_lively(&config, flat_traffic);
  std::string error;
  // Empty means that no directory was given. The default comes from the platform layer, which
  // reports failure by an empty string with the reason in errno; a directory named by the user is
  // made here if it does not exist. mkdir makes one level only, so a missing parent ends in the
  // error below.
  if (run_dir.empty()) {
    run_dir = tallix::platform::xport_default_run_dir();
    if (run_dir.empty()) {
      log_line(std::string("no usable run directory: ") + std::strerror(errno));
      return 1;
    }
  } else if (mkdir(run_dir.c_str(), 0700) != 0 && errno != EEXIST) {
    log_line("cannot create " + run_dir + ": " + std::strerror(errno));
    return 1;
  }

  // Every thread started from here on inherits the blocked stop signals.
  // SIGUSR1 asks for the idle release of reply pages now.
  tallix::frontend::StopSignals stop_signals({SIGUSR1});

  auto service = tallix::sim::Service::create(config, &error);
  if (!service) {
    log_line("cannot start: " + error);
    return 1;
  }
  // The server works on *service, so the service has to exist first and outlive it.
  auto server = tallix::sim::SocketServer::start(*service, run_dir, log_line, &error, limits);
  if (!server) {
    log_line("cannot start: " + error);
    return 1;
  }
  // Logged only after the start succeeded, so this line tells that the socket is there.
  log_line("serving " + std::to_string(service->chassis().interfaces.size()) + " interfaces and " +
           std::to_string(service->chassis().vlans.size()) + " VLANs on " + server->socket_path() +
           (config.manual_clock ? " (manual clock)" : ""));
  // Every SIGUSR1 runs the idle release. The log tells the first of an
  // episode at once and the rest in one line, when no SIGUSR1 came for a
  // second (and every 10 s while they keep coming): a flood of signals is
  // a few lines, not one per signal.
  constexpr auto kQuiet = std::chrono::seconds(1);
  // Checked when a signal arrives, not by a timer: the line is written at the first signal that
  // finds 10 s gone by.
  constexpr auto kEpisodeLine = std::chrono::seconds(10);
  // The counts are those of a single sweep, not a sum over the episode.
  auto swept_text = [](const tallix::sim::SweepCounts& swept) {
    return "idle reply pages: freed on " + std::to_string(swept.released) + ", kept on " +
           std::to_string(swept.kept) + " (their clients read them) of the connections waiting";
  };
  int sig = stop_signals.wait();
  // Each turn of this loop is one episode. With five signals 100 ms apart, the first is logged at
  // once, the other four raise more to 4, and after a quiet second one line tells of 4 more in
  // about 1400 ms, the quiet second included.
  while (sig == SIGUSR1) {
    tallix::sim::SweepCounts swept = server->sweep_idle();
    log_line(swept_text(swept));
    uint64_t more = 0;
    auto since = std::chrono::steady_clock::now();
    // Captures by reference, so it tells the newest sweep and then starts a new count and a new
    // time span for the next line.
    auto tell_more = [&] {
      const auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since);
      log_line(swept_text(swept) + ", at the last of " + std::to_string(more) + " more SIGUSR1 in " +
               std::to_string(ms.count()) + " ms");
      more = 0;
      since = std::chrono::steady_clock::now();
    };
    // Three results are possible: SIGUSR1 goes on with the episode, 0 means a second passed
    // without a signal, and anything else is a stop signal. The last two leave the loop.
    while ((sig = stop_signals.wait_for(kQuiet)) == SIGUSR1) {
      // The sweep runs for every signal; only the logging is held back.
      swept = server->sweep_idle();
      ++more;
      if (std::chrono::steady_clock::now() - since >= kEpisodeLine) tell_more();
    }
    // Tells what is left over, also when a stop signal cut the episode short. A lone SIGUSR1
    // leaves more at 0 and adds no second line.
    if (more > 0) tell_more();
    // Waits again only after a quiet second. A stop signal already taken must be kept in sig,
    // since another wait here would need a second one to stop the daemon. If the new signal is
    // SIGUSR1, the outer loop opens a new episode.
    if (sig == 0) sig = stop_signals.wait();
  }
  log_line(std::string("stopping on ") + tallix::frontend::stop_signal_name(sig));
  // The server goes before the service it was started on; the other way round it could still be
  // answering clients from a destroyed service.
  server.reset();
  service.reset();
  // Written after both are gone, so it marks the end of the shutdown and not its start.
  log_line("stopped");
  return 0;
}
