// tallix-statsd: the simulated switch's statistics service as a daemon,
// behind a Unix SOCK_SEQPACKET socket in the run directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "tallix_frontend/log_line.h"
#include "tallix_frontend/stop_signals.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/option_values.h"
#include "tallix_sim/service.h"
#include "tallix_sim/socket_server.h"

namespace {

const char kUsage[] =
    "usage: tallix-statsd [--run-dir DIR] [--chassis FILE] [--seed N] [--manual-clock]\n"
    "                     [--max-connections N] [--per-client N] [--send-timeout SECONDS]\n"
    "                     [--idle-timeout SECONDS] [--help]\n"
    "\n"
    "Runs the simulated switch's statistics service behind a Unix socket.\n"
    "  --run-dir DIR    directory of the socket (default: $TALLIX_RUN_DIR,\n"
    "                   else $XDG_RUNTIME_DIR/tallix, else /tmp/tallix-UID)\n"
    "  --chassis FILE   chassis file (default: two line cards of 48 ports,\n"
    "                   port-channels 1, 2, 3 and 7, VLANs 1, 10-20, 100-199, 4000-4094)\n"
    "  --seed N         the traffic seed, 0 to 2^64-1 (default 1)\n"
    "  --manual-clock   simulated time moves only when a client advances it\n"
    "  --max-connections N\n"
    "                   connections served at once (default 128)\n"
    "  --per-client N   connections one client process may hold (default 32)\n"
    "  --send-timeout SECONDS\n"
    "                   a reply not taken by its client within this is dropped,\n"
    "                   and the connection with it (default 5)\n"
    "  --idle-timeout SECONDS\n"
    "                   a connection without a request for this long is closed\n"
    "                   (default 60)\n"
    "  --help           this text\n"
    "Clients select the socket transport with TALLIX_XPORT=socket (and the same\n"
    "TALLIX_RUN_DIR). SIGTERM or SIGINT stops the daemon.\n";

using tallix::frontend::log_line;

}  // namespace

int main(int argc, char** argv) {
  // Replies of a large chassis run to megabytes, built and freed on every
  // request: the daemon keeps that memory instead of mapping and unmapping
  // it (and faulting its pages in again) each time.
  tallix::frontend::tune_malloc();
  tallix::frontend::set_log_program("tallix-statsd");
  namespace sim = tallix::sim;
  using std::chrono::milliseconds;
  sim::SimConfig config;
  sim::ServerLimits limits;
  std::string run_dir;
  auto bad_value = [](const std::string& option, const std::string& why) {
    std::fprintf(stderr, "tallix-statsd: %s: %s\n", option.c_str(), why.c_str());
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    std::string why;
    uint64_t n = 0;
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--run-dir" && i + 1 < argc) {
      run_dir = argv[++i];
    } else if (a == "--chassis" && i + 1 < argc) {
      config.chassis_file = argv[++i];
      if (!sim::check_chassis_file(config.chassis_file, &why)) return bad_value(a, why);
    } else if (a == "--seed" && i + 1 < argc) {
      if (!sim::parse_seed(argv[++i], &config.seed, &why)) return bad_value(a, why);
    } else if (a == "--max-connections" && i + 1 < argc) {
      if (!sim::parse_count(argv[++i], 1, 65536, &n, &why)) return bad_value(a, why);
      limits.max_connections = n;
    } else if (a == "--per-client" && i + 1 < argc) {
      if (!sim::parse_count(argv[++i], 1, 65536, &n, &why)) return bad_value(a, why);
      limits.per_client = n;
    } else if (a == "--send-timeout" && i + 1 < argc) {
      if (!sim::parse_seconds(argv[++i], milliseconds(1), milliseconds(3'600'000), &limits.send_timeout, &why))
        return bad_value(a, why);
    } else if (a == "--idle-timeout" && i + 1 < argc) {
      if (!sim::parse_seconds(argv[++i], milliseconds(1), milliseconds(86'400'000), &limits.idle_timeout, &why))
        return bad_value(a, why);
    } else if (a == "--manual-clock") {
      config.manual_clock = true;
    } else {
      std::fprintf(stderr, "tallix-statsd: unknown or incomplete option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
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
  tallix::frontend::StopSignals stop_signals;

  std::string error;
  auto service = tallix::sim::Service::create(config, &error);
  if (!service) {
    log_line("cannot start: " + error);
    return 1;
  }
  auto server = tallix::sim::SocketServer::start(*service, run_dir, log_line, &error, limits);
  if (!server) {
    log_line("cannot start: " + error);
    return 1;
  }
  log_line("serving " + std::to_string(service->chassis().interfaces.size()) + " interfaces and " +
           std::to_string(service->chassis().vlans.size()) + " VLANs on " + server->socket_path() +
           (config.manual_clock ? " (manual clock)" : ""));
  const int sig = stop_signals.wait();
  log_line(std::string("stopping on ") + tallix::frontend::stop_signal_name(sig));
  server.reset();
  service.reset();
  log_line("stopped");
  return 0;
}
