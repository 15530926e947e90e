#include "session.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>

#include "counter_fetch.h"
#include "echo.h"
#include "failure_text.h"
#include "handler_verdict.h"
#include "iflist.h"
#include "interrupt.h"
#include "output.h"
#include "output_capture.h"
#include "record_json.h"
#include "summary_views.h"
#include "tallix/client.h"
#include "tallix/constants.h"
#include "tallix/handlers.h"
#include "tallix/records.h"
#include "tallix_platform/cli_command.h"

namespace tallix::shell {

namespace {

namespace p = tallix::platform;
namespace attr = tallix::platform::cli_attr;
namespace cmdword = tallix::platform::cli_cmdword;
using Handler = int (*)(CliContext*);

// Handlers write operator messages with printf and their reply through
// cli_print_flush, both to standard output: the shell takes that text as it
// comes, in the order it was made, and reads the verdict from it before it
// passes it on. Reply text that the command left unsent (the diagnostics
// facilities print into the reply and leave sending it to the framework)
// goes out when the command ends, as the framework sends a command's reply.
int call_handler(p::CliCommand& cmd, Handler handler, std::string* text) {
  int rc = 0;
  bool captured = false;
  *text = capture_stdout(
      [&] {
        rc = cmd.run(handler);
        if (!cmd.pending_text().empty()) cli_print_flush(cmd.request());
      },
      &captured);
  return rc;
}

struct HandlerCall {
  Handler handler;
  uint32_t cmd_word = 0;
};

HandlerCall handler_for(const ParsedCommand& c) {
  switch (c.cmd) {
    case Cmd::kShowIntf: return {show_intf_counters};
    case Cmd::kClearIntf:
    case Cmd::kClearAllIntf: return {clear_intf_counters};
    case Cmd::kSetRate: return {set_tallix_port_rate};
    case Cmd::kShowVlanWalk:
    case Cmd::kShowVlanList: return {show_vlan_counters};
    case Cmd::kClearVlanAll:
    case Cmd::kClearVlanList: return {tallix_clear_vlan};
    case Cmd::kMemstats: return {tallix_cli_show_memstats};
    case Cmd::kFsmLog: return {tallix_cli_show_fsmlog, cmdword::kFsmLog};
    case Cmd::kDebugAll: return {tallix_cli_debug_show_all, cmdword::kDebugAll};
    case Cmd::kDebugBrief: return {tallix_cli_debug_show_all, cmdword::kDebugBrief};
    case Cmd::kDebugId: return {tallix_cli_debug_show_all, cmdword::kDebugById};
    case Cmd::kHistSysevents: return {tallix_qorth_show_hist_sysev, cmdword::kHistoryService};
    case Cmd::kHistDebug: return {tallix_qorth_show_hist_debug, cmdword::kHistoryService};
    default: return {nullptr};
  }
}

// The arguments each handler reads, by the attribute ids it asks for.
void add_arguments(p::CliCommand& cmd, const ParsedCommand& c) {
  switch (c.cmd) {
    case Cmd::kShowIntf:  // read as the first argument
    case Cmd::kClearIntf: cmd.arg_u32(attr::kClearInterface, c.port.if_index); break;
    case Cmd::kClearAllIntf: cmd.keyword(attr::kClearAllInterfaces); break;
    case Cmd::kSetRate:
      cmd.arg_u32(attr::kRateInterface, c.port.if_index).arg_u32(attr::kRate, c.number);
      break;
    case Cmd::kShowVlanList:
    case Cmd::kClearVlanList: cmd.vlan_ranges(attr::kVlanRangeList, c.vlans); break;
    case Cmd::kFsmLog:
    case Cmd::kDebugId:
      if (c.has_number) cmd.arg_u32(attr::kDumpId, c.number);
      break;
    default: break;
  }
}

bool handler_result_ok(const ParsedCommand& c, int rc) {
  if (rc == 0) return true;
  // A walk whose last record says it was the last ends with this code: the
  // whole table was shown.
  return c.cmd == Cmd::kShowVlanWalk && static_cast<uint32_t>(rc) == TALLIX_E_NO_MORE;
}

// Text as the operator reads it: a handler's output that stops mid-line
// ("Counters NULL") ends with a newline before anything else is printed.
void put_text(const std::string& text) {
  put(text);
  if (!text.empty() && text.back() != '\n') put("\n");
}

std::string vlan_list_text(const VlanRanges& vlans) {
  std::string list;
  for (const auto& [a, b] : vlans)
    list += (list.empty() ? "" : ",") + std::to_string(a) + (a == b ? "" : "-" + std::to_string(b));
  return list;
}

std::string command_words(const ParsedCommand& c) {
  std::string out;
  for (const auto& e : c.def->elems) {
    if (e.slot == Slot::kWatchSeconds || std::string_view(e.text) == "watch") continue;
    if (!out.empty()) out += ' ';
    if (e.kind == ElemKind::kInterface)
      out += c.port_list.size() > 1 ? echo(describe_list(c.port_list)) : c.port.name;
    else if (e.kind == ElemKind::kVlanList)
      out += echo(vlan_list_text(c.vlans));
    else if (e.kind == ElemKind::kNumber)
      out += std::to_string(c.number);
    else
      out += e.text;
  }
  return out;
}

Outcome failed(Session& s, const ParsedCommand& c, const std::string& reason,
               uint32_t code = TALLIX_E_FAILED) {
  if (s.keep_failure) {
    s.failure = reason;
    s.failure_code = code;
  } else {
    report_failure(s.where, command_words(c), reason);
  }
  return Outcome::kFailed;
}

Outcome client_failure(Session& s, const ParsedCommand& c, uint32_t rc) {
  if (interrupted()) return Outcome::kInterrupted;
  return failed(s, c, result_reason(rc), rc);
}

std::string none_present(const VlanRanges& vlans) {
  const std::string list = echo(vlan_list_text(vlans));
  const bool one = vlans.size() == 1 && vlans.front().first == vlans.front().second;
  return one ? "no VLAN " + list + " in the service's table"
             : "none of VLANs " + list + " is in the service's table";
}

std::string counted(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// The VLANs a list names that the show's handler found: it prints a line
// for each one the table lacks.
size_t shown_vlans(const VlanRanges& vlans, std::string_view text) {
  size_t listed = 0;
  for (const auto& [a, b] : vlans) listed += static_cast<size_t>(b - a + 1);
  size_t missing = 0;
  for (size_t at = text.find(" not found in current VLAN database"); at != std::string_view::npos;
       at = text.find(" not found in current VLAN database", at + 1))
    ++missing;
  return missing >= listed ? 0 : listed - missing;
}

std::string local_time_text(int64_t wall_ns);

Outcome run_handler(Session& s, const ParsedCommand& c) {
  // A list of VLANs is satisfied by any VLAN of the table: ids it spans that
  // are not configured are passed over, by show and clear alike. A list that
  // names none of them fails (and a clear of it sends nothing).
  size_t present = 0;
  if (c.cmd == Cmd::kClearVlanList || c.cmd == Cmd::kClearVlanAll) {
    Sample sample;
    const uint32_t rc =
        sample_vlans(s.xport_handle, c.cmd == Cmd::kClearVlanAll ? VlanRanges{} : c.vlans, *s.pacer, &sample);
    if (rc != 0) return client_failure(s, c, rc);
    present = sample.records.count();
    if (present == 0 && c.cmd == Cmd::kClearVlanList) return failed(s, c, none_present(c.vlans), ENOENT);
  }
  const HandlerCall call = handler_for(c);
  p::CliCommand cmd(s.xport_handle, call.cmd_word);
  add_arguments(cmd, c);
  std::string text;
  const int rc = call_handler(cmd, call.handler, &text);
  put_text(text);
  if (interrupted()) return Outcome::kInterrupted;
  if (!handler_result_ok(c, rc))
    return failed(s, c, result_reason(static_cast<uint32_t>(rc)), static_cast<uint32_t>(rc));
  uint32_t refusal_code = TALLIX_E_FAILED;
  const std::string refusal = failure_in_handler_text(c.cmd, text, &refusal_code);
  if (!refusal.empty()) return failed(s, c, refusal, refusal_code);
  if (c.cmd == Cmd::kShowVlanList && shown_vlans(c.vlans, text) == 0)
    return failed(s, c, none_present(c.vlans));
  // The handler's text is the service's counters; say where the local view is.
  int64_t taken = 0;
  if (c.cmd == Cmd::kShowIntf && s.baselines != nullptr &&
      s.baselines->has(TALLIX_KEY_INTF, c.port.if_index, &taken))
    put("(" + c.port.name + " has a local baseline from " + local_time_text(taken) +
        ": these are the service's counters; '| json' and the one-line views count from the baseline)\n");
  // What a clear did, in a line of the shell's own after the handler's.
  if (c.cmd == Cmd::kClearIntf) put("cleared 1 interface\n");
  if (c.cmd == Cmd::kClearAllIntf)
    put("cleared " + counted(s.ports.size(), "interface", "interfaces") + "\n");
  if (c.cmd == Cmd::kClearVlanList || c.cmd == Cmd::kClearVlanAll)
    put("cleared " + counted(present, "VLAN", "VLANs") + "\n");
  return Outcome::kHandled;
}

Outcome run_json_records(Session& s, const ParsedCommand& c) {
  nlohmann::ordered_json out = nlohmann::ordered_json::array();
  if (c.cmd == Cmd::kShowIntf) {
    Records records;
    const uint32_t rc =
        fetch_intf_ranges(s.xport_handle, IfIndexRanges(if_ranges_of(c.port_list)), 0, &records);
    if (rc != 0) return client_failure(s, c, rc);
    std::map<uint32_t, std::string> name_of;
    for (const auto& p : c.port_list) name_of[p.if_index] = p.name;
    for (size_t i = 0; i < records.count(); ++i) {
      nlohmann::ordered_json o;
      int64_t taken = 0;
      const bool since = s.baselines != nullptr && s.baselines->apply(records.mutable_at(i), &taken);
      o["name"] = name_of[tallix_be_u32(records.at(i) + TALLIX_REC_KEY_ID_OFF)];
      o.update(record_json(records.at(i), RecordView::kInterface));
      if (since) o["local_baseline_ns"] = taken;
      out.push_back(std::move(o));
    }
  } else {
    Sample sample;
    // Listed VLANs come back as the service answered, a missing one with its
    // non-zero result; the whole table shows the VLANs the service has.
    const uint32_t rc = sample_vlans(s.xport_handle, c.vlans, *s.pacer, &sample, c.has_vlans);
    if (rc != 0) return client_failure(s, c, rc);
    size_t found = 0;
    for (size_t i = 0; i < sample.records.count(); ++i) {
      if (record_result(sample.records.at(i)) == 0) ++found;
      int64_t taken = 0;
      const bool since = s.baselines != nullptr && s.baselines->apply(sample.records.mutable_at(i), &taken);
      nlohmann::ordered_json o = record_json(sample.records.at(i), RecordView::kVlan);
      if (since) o["local_baseline_ns"] = taken;
      out.push_back(std::move(o));
    }
    if (c.has_vlans && found == 0) {
      put(out.dump(s.json_indent) + "\n");
      return failed(s, c, none_present(c.vlans));
    }
  }
  put(out.dump(s.json_indent) + "\n");
  return Outcome::kHandled;
}

// An interface command that names several interfaces.
bool listed_ports(const ParsedCommand& c) { return c.port_list.size() > 1; }

// Several interfaces shown as text: the one-line-per-port table of them.
bool is_summary(const ParsedCommand& c, bool json) {
  return c.cmd == Cmd::kShowIntfSummary || c.cmd == Cmd::kShowVlanBrief ||
         (c.cmd == Cmd::kShowIntf && listed_ports(c) && !json);
}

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

// Clear and set-rate over several interfaces: one request of their ranges
// through the client API (the handlers take one interface).
Outcome run_port_list(Session& s, const ParsedCommand& c) {
  const IfIndexRanges ranges(if_ranges_of(c.port_list));
  const size_t n = c.port_list.size();
  if (c.cmd == Cmd::kClearIntf) {
    const uint32_t rc = tallix_clear_intf_counters(s.xport_handle, ranges.get());
    if (rc != 0) return failed(s, c, "the clear failed (" + code_text(rc) + ")", rc);
    put("cleared " + counted(n, "interface", "interfaces") + "\n");
  } else {
    const uint32_t rc = tallix_set_port_rate(s.xport_handle, ranges.get(), c.number);
    if (rc != 0) return failed(s, c, "the rate failed (" + code_text(rc) + ")", rc);
    put("sampling interval " + std::to_string(c.number) + " set on " + counted(n, "interface", "interfaces") +
        "\n");
  }
  return Outcome::kHandled;
}

// Counters since this user's local baselines, in place. How many records
// had one, and when the oldest of them was taken.
struct BaselineUse {
  size_t applied = 0;
  int64_t oldest_ns = 0;
};

BaselineUse apply_baselines(Session& s, Records* records) {
  BaselineUse use;
  if (s.baselines == nullptr || s.baselines->empty()) return use;
  for (size_t i = 0; i < records->count(); ++i) {
    int64_t taken = 0;
    if (!s.baselines->apply(records->mutable_at(i), &taken)) continue;
    ++use.applied;
    if (use.oldest_ns == 0 || taken < use.oldest_ns) use.oldest_ns = taken;
  }
  // Baselines that a service clear or a restart made stale are gone for good.
  if (s.baselines->changed()) {
    std::string error;
    (void)s.baselines->save(&error);
  }
  return use;
}

std::string local_time_text(int64_t wall_ns) {
  const time_t t = static_cast<time_t>(wall_ns / 1000000000);
  struct tm tm;
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

std::string baseline_note(const BaselineUse& use) {
  return "Counters of " + counted(use.applied, "line", "lines") +
         " since local baselines (the oldest taken " + local_time_text(use.oldest_ns) +
         "); 'clear ... local reset' drops them.\n";
}

int64_t wall_now_ns() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// clear ... local: baselines of this user instead of a clear of the service;
// local reset drops them.
Outcome run_local_clear(Session& s, const ParsedCommand& c) {
  if (s.baselines == nullptr) return failed(s, c, "local baselines are not kept here");
  Sample sample;
  const bool vlans = c.cmd == Cmd::kClearVlanAll || c.cmd == Cmd::kClearVlanList;
  uint32_t rc = 0;
  if (vlans)
    rc = sample_vlans(s.xport_handle, c.cmd == Cmd::kClearVlanAll ? frontend::VlanRanges{} : c.vlans,
                      *s.pacer, &sample);
  else if (c.cmd == Cmd::kClearAllIntf)
    rc = sample_interfaces(s.xport_handle, s.ports, *s.pacer, &sample);
  else
    rc = sample_port_list(s.xport_handle, c.port_list, *s.pacer, &sample);
  if (rc != 0) return client_failure(s, c, rc);
  if (vlans && sample.records.count() == 0) return failed(s, c, none_present(c.vlans), ENOENT);
  const int64_t now = wall_now_ns();
  size_t n = 0;
  for (size_t i = 0; i < sample.records.count(); ++i) {
    const uint8_t* r = sample.records.at(i);
    if (record_result(r) != 0) continue;
    if (c.local_reset) {
      if (s.baselines->drop(tallix_record_key_type(r), tallix_record_key_id(r))) ++n;
    } else {
      s.baselines->set(r, now);
      ++n;
    }
  }
  std::string error;
  if (!s.baselines->save(&error)) return failed(s, c, error);
  const char* one = vlans ? "VLAN" : "interface";
  const char* many = vlans ? "VLANs" : "interfaces";
  if (c.local_reset)
    put("dropped local baselines of " + counted(n, one, many) + "\n");
  else
    put("local baselines of " + counted(n, one, many) +
        " recorded; the service's counters are not cleared\n");
  return Outcome::kHandled;
}

// The table with a trend column: each row's total rate (in and out) joins
// its history, drawn as a sparkline at the end of the row. Rows are the
// later sample's records, in order, after the header line.
std::string with_trend(Session& s, const ParsedCommand& c, const Sample& a, const Sample& b,
                       const std::string& table) {
  TrafficSnapshot (*traffic)(const uint8_t*) =
      c.cmd == Cmd::kShowVlanBrief ? vlan_traffic : interface_traffic;
  std::map<uint32_t, const uint8_t*> before;
  for (size_t i = 0; i < a.records.count(); ++i)
    before[tallix_record_key_id(a.records.at(i))] = a.records.at(i);
  std::string out;
  size_t at = 0, row = 0;
  while (at < table.size()) {
    const size_t nl = table.find('\n', at);
    const size_t end = nl == std::string::npos ? table.size() : nl;
    std::string line = table.substr(at, end - at);
    at = nl == std::string::npos ? table.size() : nl + 1;
    if (row == 0) {
      line += std::string(" ") + "Trend" + std::string(kSparkWidth > 5 ? kSparkWidth - 5 : 0, ' ');
    } else if (row <= b.records.count()) {
      const uint8_t* r = b.records.at(row - 1);
      const uint32_t key = tallix_record_key_id(r);
      const auto it = before.find(key);
      TrafficSnapshot from = it != before.end() ? traffic(it->second) : TrafficSnapshot{};
      const TrafficRates rt = traffic_rates(from, traffic(r), b.at - a.at, b.wall_ns);
      if (rt.known) {
        const uint64_t total = rt.bits_in_per_sec > UINT64_MAX - rt.bits_out_per_sec
                                   ? UINT64_MAX
                                   : rt.bits_in_per_sec + rt.bits_out_per_sec;
        s.sparks->add(key, total);
      }
      // The row's "*" mark, if any, stays last.
      const bool marked = line.size() >= 2 && line.compare(line.size() - 2, 2, " *") == 0;
      if (marked) line.resize(line.size() - 2);
      line += " " + sparkline(s.sparks->of(key), s.spark_unicode) + (marked ? " *" : "");
    }
    out += line + "\n";
    ++row;
  }
  return out;
}

// A clear or set with JSON: its result as one object, what it printed kept
// in "output".
Outcome run_json_result(Session& s, const ParsedCommand& c, Outcome (*run)(Session&, const ParsedCommand&)) {
  Outcome o;
  std::string text;
  s.keep_failure = true;
  s.failure.clear();
  s.failure_code = 0;
  {
    CollectedOutput collected;
    o = run(s, c);
    text = collected.take();
  }
  s.keep_failure = false;
  nlohmann::ordered_json j;
  j["command"] = command_words(c);
  j["ok"] = o == Outcome::kHandled;
  j["result"] = o == Outcome::kHandled ? 0u : s.failure_code;
  if (o == Outcome::kFailed) j["error"] = s.failure;
  if (o == Outcome::kInterrupted) j["error"] = "interrupted";
  j["output"] = text;
  put(j.dump(s.json_indent) + "\n");
  return o;
}

// One run of the command (not the watch loop). For the summary views,
// `previous` is the sample to take rates from; none (or an empty one) means
// take two now. A failed run leaves `previous` empty, so that the next one
// starts afresh.
Outcome run_once(Session& s, const ParsedCommand& c, bool json, Sample* previous) {
  if (c.local) return json ? run_json_result(s, c, run_local_clear) : run_local_clear(s, c);
  if (c.cmd == Cmd::kShowIntf && listed_ports(c) && json) return run_json_records(s, c);
  const bool several = (c.cmd == Cmd::kClearIntf || c.cmd == Cmd::kSetRate) && listed_ports(c);
  if (json && (c.def->flags & kJsonResult) != 0 && !s.keep_failure)
    return run_json_result(s, c, several ? run_port_list : run_handler);
  if (several) return run_port_list(s, c);
  if (is_summary(c, json)) {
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
  if (json && (c.def->flags & kJsonOk) != 0) return run_json_records(s, c);
  return run_handler(s, c);
}

// Repeats the command until Ctrl-C; a refresh that fails is reported and the
// next one is tried. Ends as an interrupted command.
// The watch's header: the command, the interval, when the sample shown was
// taken (local time) and how old it is (it grows while refreshes fail).
std::string watch_header(const ParsedCommand& c, int64_t sampled_ns) {
  std::string out = "Every " + std::to_string(c.watch_seconds) + " s: " + command_words(c) + "   ";
  if (sampled_ns > 0) {
    const int64_t age = wall_now_ns() - sampled_ns;
    char buf[48];
    std::snprintf(buf, sizeof buf, "sample %s (%.1f s old)   ", local_time_text(sampled_ns).c_str(),
                  static_cast<double>(age > 0 ? age : 0) / 1e9);
    out += buf;
  }
  return out + "(Ctrl-C to stop)\n\n";
}

// At most `rows` lines of the text, the last of them saying how many were
// left out: a small terminal keeps the header in view.
std::string fit_rows(const std::string& text, int rows) {
  if (rows <= 0) return text;
  size_t lines = 0, at = 0;
  while (at < text.size()) {
    const size_t nl = text.find('\n', at);
    if (nl == std::string::npos) break;
    if (++lines == static_cast<size_t>(rows)) {
      size_t rest = 0;
      for (size_t k = nl + 1; k < text.size(); ++k)
        if (text[k] == '\n') ++rest;
      if (rest == 0) return text;
      // The last line kept gives way to the count of those left out.
      const size_t prev = text.rfind('\n', nl - 1);
      const size_t keep = prev == std::string::npos ? 0 : prev + 1;
      return text.substr(0, keep) + "... " + std::to_string(rest + 1) + " more lines\n";
    }
    at = nl + 1;
  }
  return text;
}

int terminal_rows();

// Repeats the command until Ctrl-C; a refresh that fails is reported and the
// next one is tried. Ends as an interrupted command.
Outcome run_watch(Session& s, const ParsedCommand& c, bool json) {
  const auto every = std::chrono::seconds(c.watch_seconds);
  Sample previous;
  ParsedCommand once = c;
  once.watch = false;
  Session inner = s;
  inner.sample_interval = every;
  SparkHistory sparks;
  inner.sparks = &sparks;
  inner.spark_unicode = locale_is_utf8();
  // JSON for scripts: one document a line per refresh, nothing around it.
  const bool json_lines = json && (c.def->flags & kJsonOk) != 0;
  if (json_lines) inner.json_indent = -1;
  int64_t sampled_ns = 0;
  while (true) {
    Outcome o;
    std::string text;
    {
      CollectedOutput collected;
      o = run_once(inner, once, json, &previous);
      text = collected.take();
    }
    if (o == Outcome::kHandled) sampled_ns = wall_now_ns();
    if (!c.filters.empty()) text = apply_filters(c.filters, text);
    if (json_lines) {
      put(text);
    } else {
      // On a terminal each refresh is drawn over the last from the top
      // (the rest of the screen cleared after it), without a blank flash,
      // and no longer than the screen, so the header stays in view.
      const std::string header = watch_header(c, sampled_ns);
      if (s.clear_screen_on_watch) {
        const int rows = terminal_rows();
        put("\x1b[H" + header + fit_rows(text, rows > 3 ? rows - 3 : 0) + "\x1b[J");
      } else {
        put(header + text);
      }
    }
    if (o == Outcome::kInterrupted || interrupted()) break;
    if (!s.pacer->wait(every)) break;
  }
  if (!json_lines) put("\n");
  return Outcome::kInterrupted;
}

bool iprefix(std::string_view typed, std::string_view full) {
  if (typed.size() > full.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) !=
        std::tolower(static_cast<unsigned char>(full[i])))
      return false;
  return true;
}

Outcome run_help(const Session& s, const ParsedCommand& c) {
  if (c.help_words.empty()) {
    put("Commands (words may be shortened while they stay unambiguous; ? lists what may come next):\n" +
        command_reference());
    return Outcome::kHandled;
  }
  std::string out;
  for (const auto& def : command_list()) {
    bool fits = def.elems.size() >= c.help_words.size();
    for (size_t k = 0; fits && k < c.help_words.size(); ++k)
      fits = def.elems[k].kind != ElemKind::kWord || iprefix(c.help_words[k], def.elems[k].text);
    if (fits) out += "  " + syntax_of(def) + "\n      " + def.summary + "\n";
  }
  if (iprefix(c.help_words.front(), "watch"))
    out +=
        "  watch [<1-3600>] <show command>\n      repeat a show command every N seconds (default 2) until "
        "Ctrl-C\n";
  if (out.empty()) {
    std::string words;
    // The message quotes the start only, and says how long the words were.
    size_t total = 0;
    for (const auto& w : c.help_words) {
      total += (total == 0 ? 0 : 1) + w.size();
      if (words.size() <= kEchoMax) words += (words.empty() ? "" : " ") + w;
    }
    if (total > kEchoMax)
      words = words.substr(0, kEchoMax - 16) + "... (" + std::to_string(total) + " characters)";
    std::fflush(stdout);
    std::fprintf(stderr, "%s%% no command starts with '%s': 'help' lists them all\n", s.where.c_str(),
                 words.c_str());
    return Outcome::kFailed;
  }
  put(out);
  return Outcome::kHandled;
}

}  // namespace

namespace {

Outcome run_unpaged(Session& s, const ParsedCommand& c) {
  const bool json = c.json || (s.json && c.def != nullptr && (c.def->flags & (kJsonOk | kJsonResult)) != 0);
  if (c.watch) return run_watch(s, c, json);
  if (c.filters.empty()) return c.cmd == Cmd::kHelp ? run_help(s, c) : run_once(s, c, json, nullptr);
  // The whole output through the filters, then out.
  Outcome o;
  std::string text;
  {
    CollectedOutput collected;
    o = c.cmd == Cmd::kHelp ? run_help(s, c) : run_once(s, c, json, nullptr);
    text = collected.take();
  }
  put(apply_filters(c.filters, text));
  return o;
}

// Lines the terminal on standard output shows; 0 when not known.
int terminal_rows() {
  struct winsize ws = {};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0) return 0;
  return ws.ws_row;
}

// The text through the pager when it is longer than a page; false when it
// was not paged (and is still to be written).
bool page(const Session& s, const std::string& text) {
  if (!s.pager || s.page_lines == 0 || output_failed()) return false;
  const int rows = s.page_lines > 0 ? s.page_lines : terminal_rows();
  if (rows <= 0) return false;
  size_t lines = 0;
  for (char ch : text) lines += ch == '\n' ? 1 : 0;
  if (lines < static_cast<size_t>(rows)) return false;
  const char* pager = std::getenv("PAGER");
  const std::string command = pager != nullptr && pager[0] != '\0' ? pager : "less -FRX";
  std::fflush(stdout);
  // $PAGER is the operator's own setting and may carry options (less -R):
  // the shell runs it as a command line, as every pager user expects.
  FILE* to = popen(command.c_str(), "w");  // NOLINT(cert-env33-c)
  if (to == nullptr) return false;
  // A pager the operator quit early (EPIPE) is no failure of the output.
  std::fwrite(text.data(), 1, text.size(), to);
  pclose(to);
  clear_interrupt();
  return true;
}

}  // namespace

Outcome run_command(Session& s, const ParsedCommand& c) {
  if (c.cmd == Cmd::kExit) return Outcome::kExit;
  if (c.cmd == Cmd::kTerminalLength) {
    s.page_lines = static_cast<int>(c.number);
    return Outcome::kHandled;
  }
  // A watch redraws in place; everything else may be a page or more.
  if (!s.pager || c.watch || s.page_lines == 0) return run_unpaged(s, c);
  Outcome o;
  std::string text;
  {
    CollectedOutput collected;
    o = run_unpaged(s, c);
    text = collected.take();
  }
  if (!page(s, text)) put(text);
  return o;
}

namespace {

// Lines that need no statistics service: help, the grammar, leaving.
bool needs_service(const ParseResult& r) {
  return r.status == ParseResult::kOk && r.command.cmd != Cmd::kHelp && r.command.cmd != Cmd::kExit &&
         r.command.cmd != Cmd::kTerminalLength;
}

}  // namespace

Outcome run_line(Session& s, std::string_view line, const std::string& where) {
  s.where = where;
  // "?" at the end of a line asks what may come next, as at the prompt.
  std::string_view trimmed = line;
  while (!trimmed.empty() && std::isspace(static_cast<unsigned char>(trimmed.back())))
    trimmed.remove_suffix(1);
  if (!trimmed.empty() && trimmed.back() == '?') {
    put(help_text(trimmed.substr(0, trimmed.size() - 1), s.ports));
    return Outcome::kHandled;
  }
  ParseResult r = parse_line(line, s.ports);
  if (r.status == ParseResult::kEmpty) return Outcome::kHandled;
  // The service is reached when the first command needs it; interface names
  // are known from then on, so a line that names one is read again.
  const bool help_or_exit = r.status == ParseResult::kOk && !needs_service(r);
  if (!s.service_ready && s.open_service && !help_or_exit) {
    std::string error;
    if (!s.open_service(s, &error)) {
      report_failure(where, echo(trimmed), error);
      return Outcome::kFailed;
    }
    s.service_ready = true;
    r = parse_line(line, s.ports);
  }
  // A name the known ports lack may be a port of a daemon restarted with
  // another chassis: ask it once before refusing the line.
  if (r.status == ParseResult::kError && s.service_ready && s.refresh_ports &&
      r.error.rfind("no interface ", 0) == 0 && s.refresh_ports(s))
    r = parse_line(line, s.ports);
  if (r.status == ParseResult::kError) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s%% %s\n", where.c_str(), cut_long_words(r.error).c_str());
    return Outcome::kFailed;
  }
  const Outcome o = run_command(s, r.command);
  if (o == Outcome::kInterrupted) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s%% interrupted\n", where.c_str());
  }
  return o;
}

std::string help_text(std::string_view line, const PortTable& ports) {
  const Choices c = next_choices(line, ports);
  if (!c.error.empty()) return "% " + cut_long_words(c.error) + "\n";
  std::string out;
  for (const auto& item : c.items) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "  %-18s %s\n", item.text.c_str(), item.help.c_str());
    out += buf;
  }
  if (c.can_end) out += "  <cr>               run the command\n";
  if (out.empty()) out = "% nothing fits here\n";
  return out;
}

}  // namespace tallix::shell
