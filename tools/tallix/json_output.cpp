#include "json_output.h"

#include <map>
#include <string>

#include "command_report.h"
#include "counter_fetch.h"
#include "iflist.h"
#include "local_clear.h"
#include "output.h"
#include "record_json.h"
#include "summary_views.h"
#include "tallix/records.h"

namespace tallix::shell {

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
    settle_baselines(s);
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
    settle_baselines(s);
    if (c.has_vlans && found == 0) {
      put(out.dump(s.json_indent) + "\n");
      return failed(s, c, none_present(c.vlans));
    }
  }
  put(out.dump(s.json_indent) + "\n");
  return Outcome::kHandled;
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

}  // namespace tallix::shell
