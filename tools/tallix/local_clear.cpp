/*
 * Connects the baseline store to the shell: one path records or drops baselines for a clear
 * command, the other subtracts them from records about to be shown. Both work on the session's
 * store, which may be absent. Showing applies the whole batch first and then settles once, which
 * reports and saves what the batch discarded; the clear command saves for itself before it prints
 * success.
 */
#include "local_clear.h"

#include "command_report.h"
#include "output.h"
#include "summary_views.h"
#include "tallix/records.h"
#include "units.h"
#include "wall_clock.h"

namespace tallix::shell {

void settle_baselines(Session& s) {
  if (s.baselines == nullptr) return;
  // A baseline of another run of the service says so once, on standard
  // error (standard output may be JSON).
  int64_t run_ns = 0;
  if (const size_t n = s.baselines->take_other_run_drops(&run_ns); n != 0) {
    put_error(s.where + "% " + counted(n, "local baseline", "local baselines") +
              " dropped: taken on another run of the statistics service (this run started " +
              local_time_text(run_ns) + ")\n");
  }
  // Baselines that a service clear or a restart made stale are gone for good.
  if (s.baselines->changed()) {
    std::string error;
    (void)s.baselines->save(&error);
  }
}

// Rewrites the records in place, so a batch is passed here once. The times are kept by key id
// without the type, which suits a batch of interfaces or of VLANs but not a mix. In oldest_ns, 0
// means no baseline applied yet.
BaselineUse apply_baselines(Session& s, Records* records) {
  BaselineUse use;
  if (s.baselines == nullptr || s.baselines->empty()) return use;
  for (size_t i = 0; i < records->count(); ++i) {
    int64_t taken = 0;
    if (!s.baselines->apply(records->mutable_at(i), &taken)) continue;
    ++use.applied;
    use.taken[tallix_record_key_id(records->at(i))] = taken;
    if (use.oldest_ns == 0 || taken < use.oldest_ns) use.oldest_ns = taken;
  }
  settle_baselines(s);
  return use;
}

// Meant for a use with at least one line applied, since otherwise the oldest time is still 0.
std::string baseline_note(const BaselineUse& use) {
  return "Counters of " + counted(use.applied, "line", "lines") +
         " since local baselines (the oldest taken " + local_time_text(use.oldest_ns) +
         "); 'clear ... local reset' drops them.\n";
}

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
  // A VLAN list may match nothing on the switch, which is reported as a failure instead of a
  // success for 0 VLANs.
  if (vlans && sample.records.count() == 0) return failed(s, c, none_present(c.vlans), ENOENT);
  // Read once, so baselines recorded by one command carry the same time.
  const int64_t now = wall_now_ns();
  size_t n = 0;
  for (size_t i = 0; i < sample.records.count(); ++i) {
    const uint8_t* r = sample.records.at(i);
    // A record with an error result has no counts to keep, so its key is left as it was, in a
    // reset too.
    if (record_result(r) != 0) continue;
    if (c.local_reset) {
      // A reset counts just the keys that had a baseline: of four ports with two baselines it
      // reports two.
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

}  // namespace tallix::shell
