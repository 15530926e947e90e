#include "summary_command.h"

#include <nlohmann/json.hpp>

#include "command_report.h"
#include "local_clear.h"
#include "output.h"
#include "wall_clock.h"
#include "watch.h"

namespace tallix::shell {

// An interface command that names several interfaces.
bool listed_ports(const ParsedCommand& c) { return c.port_list.size() > 1; }

// Several interfaces shown as text: the one-line-per-port table of them.
bool is_summary(const ParsedCommand& c, bool json) {
  return c.cmd == Cmd::kShowIntfSummary || c.cmd == Cmd::kShowVlanBrief ||
         (c.cmd == Cmd::kShowIntf && listed_ports(c) && !json);
}

namespace {

uint32_t take_sample(Session& s, const ParsedCommand& c, Sample* out) {
  if (c.cmd == Cmd::kShowIntf) return sample_port_list(s.xport_handle, c.port_list, *s.pacer, out);
  return c.cmd == Cmd::kShowIntfSummary ? sample_interfaces(s.xport_handle, s.ports, *s.pacer, out)
                                        : sample_vlans(s.xport_handle, c.vlans, *s.pacer, out);
}

std::string summary_output(Session& s, const ParsedCommand& c, bool json, const Sample& a, const Sample& b) {
  const PortTable& ports = c.cmd == Cmd::kShowIntf ? c.port_list : s.ports;
  if (c.cmd != Cmd::kShowVlanBrief)
    return json ? interface_summary_json(ports, a, b, s.json_indent) : interface_summary_text(ports, a, b);
  return json ? vlan_brief_json(a, b, s.json_indent) : vlan_brief_text(a, b);
}

}  // namespace

Outcome run_summary(Session& s, const ParsedCommand& c, bool json, Sample* previous) {
  Sample first;
  const bool first_fresh = previous == nullptr || previous->records.count() == 0;
  if (first_fresh) {
    const uint32_t rc = take_sample(s, c, &first);
    if (rc != 0) return client_failure(s, c, rc);
    if (!s.pacer->wait(s.sample_interval)) return Outcome::kInterrupted;
  } else {
    first = std::move(*previous);
    *previous = Sample{};
  }
  Sample second;
  const uint32_t rc = take_sample(s, c, &second);
  if (rc != 0) return client_failure(s, c, rc);
  // A sample kept from the refresh before went through the baselines then.
  if (first_fresh) apply_baselines(s, &first.records);
  const BaselineUse use = apply_baselines(s, &second.records);
  if (c.cmd == Cmd::kShowVlanBrief && c.has_vlans && second.records.count() == 0) {
    put(summary_output(s, c, json, first, second));
    return failed(s, c, none_present(c.vlans));
  }
  if (s.sparks != nullptr) {
    if (json) {
      // One line a refresh for scripts, each with the time of its sample.
      auto j = nlohmann::ordered_json::parse(summary_output(s, c, true, first, second));
      j["sampled_at_ns"] = second.wall_ns != 0 ? second.wall_ns : wall_now_ns();
      if (use.applied != 0) j["local_baselines"] = use.applied;
      put(j.dump(s.json_indent) + "\n");
    } else {
      std::string text = with_trend(s, c, first, second, summary_output(s, c, false, first, second));
      put(use.applied == 0 ? text : text + baseline_note(use));
    }
  } else if (use.applied == 0) {
    put(summary_output(s, c, json, first, second));
  } else if (json) {
    auto j = nlohmann::ordered_json::parse(summary_output(s, c, true, first, second));
    j["local_baselines"] = use.applied;
    j["local_baseline_oldest_ns"] = use.oldest_ns;
    put(j.dump(s.json_indent) + "\n");
  } else {
    put(summary_output(s, c, false, first, second) + baseline_note(use));
  }
  if (previous != nullptr) *previous = std::move(second);
  return Outcome::kHandled;
}

}  // namespace tallix::shell
