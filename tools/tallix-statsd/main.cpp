// tallix-statsd: the simulated switch's statistics service as a daemon,
// behind a Unix SOCK_SEQPACKET socket in the run directory.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "tallix_frontend/log_line.h"
#include "tallix_frontend/stop_signals.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_sim/service.h"
#include "tallix_sim/socket_server.h"

namespace {

const char kUsage[] =
    "usage: tallix-statsd [--run-dir DIR] [--chassis FILE] [--manual-clock] [--help]\n"
    "\n"
    "Runs the simulated switch's statistics service behind a Unix socket.\n"
    "  --run-dir DIR    directory of the socket (default: $TALLIX_RUN_DIR,\n"
    "                   else $XDG_RUNTIME_DIR/tallix, else /tmp/tallix-UID)\n"
    "  --chassis FILE   chassis file (default: two line cards of 48 ports,\n"
    "                   port-channels 1, 2, 3 and 7, VLANs 1, 10-20, 100-199, 4000-4094)\n"
    "  --manual-clock   simulated time moves only when a client advances it\n"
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
  tallix::sim::SimConfig config;
  std::string run_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--run-dir" && i + 1 < argc) {
      run_dir = argv[++i];
    } else if (a == "--chassis" && i + 1 < argc) {
      config.chassis_file = argv[++i];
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
  auto server = tallix::sim::SocketServer::start(*service, run_dir, log_line, &error);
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
