// tallix-snmp-agent: IF-MIB interface counters of the switch for any SNMP
// manager, as an AgentX subagent of the host's snmpd.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "agentx_glue.h"
#include "options.h"
#include "poll.h"
#include "service_source.h"
#include "tallix_frontend/log_line.h"
#include "tallix_frontend/malloc_tuning.h"
#include "tallix_frontend/stop_signals.h"

namespace {

constexpr uint32_t kTransportHandle = 1;

std::atomic<bool> g_stop{false};

void log_line(const std::string& text) { tallix::frontend::log_line(text); }

}  // namespace

int main(int argc, char** argv) {
  // A walk of the interface table fetches every port's counters in calls of
  // megabytes: keep that memory between polls.
  tallix::frontend::tune_malloc();
  using namespace tallix::snmp;
  Options options;
  if (auto status = option_table(&options).read(argc, argv, usage_text)) return *status;
  const Options& opts = options;
  tallix::frontend::set_log_program("tallix-snmp-agent");

  // A stop signal cuts the subagent's wait short; it then sees g_stop.
  tallix::frontend::stop_signals_set_flag(&g_stop);

  std::string error;
  std::unique_ptr<ServiceSource> source = open_source(opts.source.options, kTransportHandle, &error);
  if (!source) {
    log_line(error);
    return 1;
  }
  Poll poll([&source](Sample* out, std::string* why) { return source->fetch(out, why); }, opts.cache_time,
            [] { return std::chrono::steady_clock::now(); }, log_line, agent_uptime_ticks);
  LinkLedger ledger;
  log_line("serving IF-MIB for " + source->description() + " to the AgentX master at " +
           (opts.agentx.socket.empty() ? std::string("the default socket") : opts.agentx.socket) +
           "; cache time " + std::to_string(opts.cache_time.count()) + " ms");
  if (!run_subagent(
          opts.agentx, [&poll]() -> const IfMibView& { return poll.view(); },
          [&poll, &ledger](MasterState master) {
            // A sample at least once per cache time, asked for or not, so
            // that a link change is told while no manager polls.
            (void)poll.view();
            const uint64_t held = ledger.held();
            std::vector<LinkNotification> send =
                ledger.to_send(poll.take_notifications(), poll.last_sample(), master);
            if (master == MasterState::kJustRegistered && ledger.caught_up() > 0)
              log_line("sending " + std::to_string(ledger.caught_up()) +
                       " link notifications for ports that changed while the master was away (" +
                       std::to_string(held) + " held back)");
            return send;
          },
          log_line, g_stop, &error)) {
    log_line(error);
    return 1;
  }
  log_line("stopped");
  return 0;
}
