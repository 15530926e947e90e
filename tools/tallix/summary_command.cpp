#include "summary_command.h"

#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_report.h"
#include "local_clear.h"
#include "output.h"
#include "output_filter.h"
#include "port_descriptions.h"
#include "port_state_commands.h"
#include "tallix/records.h"
#include "tallix_frontend/chassis_ports.h"
#include "wall_clock.h"
#include "watch.h"

namespace tallix::shell {

// An interface command that names several interfaces.
bool listed_ports(const ParsedCommand& c) { return c.port_list.size() > 1; }

bool is_summary(const ParsedCommand& c, bool json) {
  switch (c.cmd) {
    case Cmd::kShowIntfSummary:
    case Cmd::kShowIntfPorts:
    case Cmd::kShowVlanBrief: return true;
    // Several interfaces as text: the one-line-per-port table of them.
    // Every interface and VLAN show in JSON: one shape, the rows' records
    // with their figures, rates, and the time of the sample.
    case Cmd::kShowIntf: return listed_ports(c) || json;
    case Cmd::kShowVlanWalk:
    case Cmd::kShowVlanList: return json;
    default: return false;
  }
}

namespace {

bool vlan_view(const ParsedCommand& c) {
  return c.cmd == Cmd::kShowVlanBrief || c.cmd == Cmd::kShowVlanWalk || c.cmd == Cmd::kShowVlanList;
}

// Listed VLANs the service lacks are kept in JSON (with their non-zero
// result), unless text filters choose among the rows.
// Text filters (before "| json") choose rows.
bool chooses_rows(const ParsedCommand& c) {
  for (const auto& f : c.filters)
    if (!f.after_json && f.kind != OutputFilter::kCount) return true;
  return false;
}

bool keep_missing(const ParsedCommand& c, bool json) { return json && c.has_vlans && !chooses_rows(c); }

uint32_t take_sample(Session& s, const ParsedCommand& c, bool json, Sample* out) {
  if (c.cmd == Cmd::kShowIntf || c.cmd == Cmd::kShowIntfPorts)
    return sample_port_list(s.xport_handle, c.port_list, *s.pacer, out);
  if (c.cmd == Cmd::kShowIntfSummary) return sample_interfaces(s.xport_handle, s.ports, *s.pacer, out);
  return sample_vlans(s.xport_handle, c.vlans, *s.pacer, out, keep_missing(c, json));
}

std::string summary_output(Session& s, const ParsedCommand& c, bool json, const Sample& a, const Sample& b) {
  const PortTable& ports = c.cmd == Cmd::kShowIntfSummary ? s.ports : c.port_list;
  if (!vlan_view(c))
    return json ? interface_summary_json(ports, a, b, s.json_indent) : interface_summary_text(ports, a, b);
  return json ? vlan_brief_json(a, b, s.json_indent) : vlan_brief_text(a, b);
}

// When the record's counters were last cleared: the time, or null (never).
nlohmann::ordered_json utc_time_json(const uint8_t* r) {
  int32_t sec = 0;
  uint32_t nsec = 0;
  if (tallix_record_last_cleared(r, &sec, &nsec) != TALLIX_CLEARED_AT) return nullptr;
  return utc_time_text(sec, nsec);
}

std::string cleared_text(const uint8_t* r) {
  int32_t sec = 0;
  uint32_t nsec = 0;
  if (tallix_record_last_cleared(r, &sec, &nsec) != TALLIX_CLEARED_AT) return "never";
  const std::string t = utc_time_text(sec, nsec);
  // "2026-12-30 14:05:09 UTC"
  return t.substr(0, 10) + " " + t.substr(11, 8) + " UTC";
}

// The lines of a text, without their newlines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = 0; at < text.size();) {
    const size_t nl = text.find('\n', at);
    const size_t end = nl == std::string::npos ? text.size() : nl;
    out.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

// The JSON of the rows: each with its clear time and local baseline, and
// only the rows whose line of the table the text filters keep.
std::string rows_json(Session& s, const ParsedCommand& c, const Sample& a, const Sample& b,
                      const BaselineUse& use, size_t* kept_rows) {
  auto j = nlohmann::ordered_json::parse(summary_output(s, c, true, a, b));
  auto& rows = j[vlan_view(c) ? "vlans" : "interfaces"];
  const std::vector<std::string> text = lines_of(summary_output(s, c, false, a, b));
  nlohmann::ordered_json kept = nlohmann::ordered_json::array();
  for (size_t i = 0; i < rows.size() && i < b.records.count(); ++i) {
    auto& o = rows[i];
    // The filters read the row's line of the table (after its header line).
    if (!c.filters.empty() && (i + 1 >= text.size() || !line_passes(c.filters, text[i + 1]))) continue;
    if (record_result(b.records.at(i)) == 0) o["last_cleared"] = utc_time_json(b.records.at(i));
    const auto taken = use.taken.find(tallix_record_key_id(b.records.at(i)));
    if (taken != use.taken.end()) o["local_baseline_ns"] = taken->second;
    kept.push_back(std::move(o));
  }
  *kept_rows = kept.size();
  rows = std::move(kept);
  j["sampled_at_ns"] = b.wall_ns != 0 ? b.wall_ns : wall_now_ns();
  if (use.applied != 0) {
    j["local_baselines"] = use.applied;
    j["local_baseline_oldest_ns"] = use.oldest_ns;
  }
  return j.dump(s.json_indent) + "\n";
}

// Under the table of `show interface <list>`: when each port was last
// cleared (date and time) and its local baseline, if any.
std::string port_details(const Session& s, const Sample& b) {
  std::string out;
  const std::map<uint32_t, std::string> descriptions = port_descriptions();
  for (size_t i = 0; i < b.records.count(); ++i) {
    const uint8_t* r = b.records.at(i);
    const uint32_t key = tallix_record_key_id(r);
    std::string name;
    for (const auto& p : s.ports)
      if (p.if_index == key) name = p.name;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", key);
    out += (name.empty() ? std::string("if_index ") + hex : name + " (if_index " + hex + ")") +
           ": counters last cleared " + cleared_text(r);
    if (const std::string state = port_state_text(b.states, key); !state.empty()) out += "; " + state;
    if (const std::string& d = description_of(descriptions, key); !d.empty())
      out += "; description " + nlohmann::json(d).dump();
    int64_t taken = 0;
    if (s.baselines != nullptr && s.baselines->has(TALLIX_KEY_INTF, key, &taken))
      out += "; local baseline from " + local_time_text(taken);
    out += "\n";
  }
  return out;
}

}  // namespace

Outcome run_summary(Session& s, const ParsedCommand& c, bool json, Sample* previous) {
  Sample first;
  const bool first_fresh = previous == nullptr || previous->records.count() == 0;
  if (first_fresh) {
    const uint32_t rc = take_sample(s, c, json, &first);
    if (rc != 0) return client_failure(s, c, rc);
    if (!s.pacer->wait(s.sample_interval)) return Outcome::kInterrupted;
  } else {
    first = std::move(*previous);
    *previous = Sample{};
  }
  Sample second;
  const uint32_t rc = take_sample(s, c, json, &second);
  if (rc != 0) return client_failure(s, c, rc);
  // The ports' states beside their counters; a switch that does not tell
  // them leaves the state column without them, not the command failed.
  if (!vlan_view(c) && frontend::port_states(&second.states) != 0) second.states.clear();
  // A sample kept from the refresh before went through the baselines then.
  if (first_fresh) apply_baselines(s, &first.records);
  const BaselineUse use = apply_baselines(s, &second.records);
  size_t found = 0;
  for (size_t i = 0; i < second.records.count(); ++i) found += record_result(second.records.at(i)) == 0;
  const bool none = vlan_view(c) && c.has_vlans && found == 0;
  if (json) {
    size_t rows = 0;
    put(rows_json(s, c, first, second, use, &rows));
    // Filters that keep no row are no answer.
    if (rows == 0 && second.records.count() != 0 && chooses_rows(c))
      return failed(s, c, "no row matches the filters");
  } else {
    std::string text = summary_output(s, c, false, first, second);
    if (s.sparks != nullptr) text = with_trend(s, c, first, second, text);
    if (c.cmd == Cmd::kShowIntfPorts) text += port_details(s, second);
    if (c.cmd == Cmd::kShowIntfSummary || c.cmd == Cmd::kShowIntfPorts) {
      std::vector<uint32_t> shown;
      for (size_t i = 0; i < second.records.count(); ++i)
        shown.push_back(tallix_record_key_id(second.records.at(i)));
      text += down_ports_note(s, second.states, shown);
    }
    put(use.applied == 0 ? text : text + baseline_note(use));
  }
  if (none) return failed(s, c, none_present(c.vlans));
  if (previous != nullptr) *previous = std::move(second);
  return Outcome::kHandled;
}

}  // namespace tallix::shell
