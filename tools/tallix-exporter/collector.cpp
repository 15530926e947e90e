#include "collector.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "counter_metrics.h"
#include "port_state_metrics.h"
#include "tallix/client.h"
#include "tallix/records.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_frontend/result_text.h"
#include "tallix_frontend/service_stamp.h"
#include "tallix_frontend/vlan_fetch.h"
#include "tallix_platform/port_description.h"
#include "tallix_platform/xport_service.h"

namespace tallix::exporter {

namespace {

// Each port's description from `described` (both in if_index order):
// whether any port has one.
bool label_descriptions(const std::vector<platform::PortDescription>& described,
                        std::vector<PortLabel>* ports) {
  bool any = false;
  auto d = described.begin();
  for (PortLabel& p : *ports) {
    while (d != described.end() && d->if_index < p.if_index) ++d;
    if (d != described.end() && d->if_index == p.if_index) p.description = d->text;
    any = any || !p.description.empty();
  }
  return any;
}

// The ports' families (info, speed), which open `families`, made again
// from `ports`.
void relabel_port_families(const std::vector<PortLabel>& ports, std::vector<Family>* families) {
  std::vector<Family> fresh;
  append_port_families(ports, &fresh);
  for (size_t k = 0; k < fresh.size() && k < families->size(); ++k) (*families)[k] = std::move(fresh[k]);
}

using frontend::CounterListPtr;
using frontend::result_text;

// Memory from calloc has to go back through free, not delete.
struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

// A CounterList holds its count and exactly that many records.
std::vector<RecordRef> records_of(const CounterList* list) {
  const uint32_t count = tallix_be_u32(list);
  if (uint64_t{count} > (SIZE_MAX - TALLIX_LIST_HEADER_LEN) / TALLIX_RECORD_LEN) return {};
  return list_records(reinterpret_cast<const uint8_t*>(list),
                      TALLIX_LIST_HEADER_LEN + size_t{count} * TALLIX_RECORD_LEN);
}

uint32_t read_counter(const uint32_t& c) {
  return std::atomic_ref<const uint32_t>(c).load(std::memory_order_relaxed);
}

// The family comes back without series; the caller adds them before passing it on.
Family gauge(const char* name, const char* unit, const char* help) {
  Family f;
  f.name = name;
  f.type = MetricType::kGauge;
  f.unit = unit;
  f.help = help;
  return f;
}

Family counter(const char* name, const char* help, uint32_t value) {
  Family f;
  f.name = name;
  f.type = MetricType::kCounter;
  f.help = help;
  f.add(LabelBlock{}, format_u64(value));
  return f;
}

// The records of `lists`, in order.
std::vector<RecordRef> records_in(const std::vector<CounterListPtr>& lists) {
  std::vector<RecordRef> out;
  for (const auto& l : lists) {
    auto r = records_of(l.get());
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

// The lists of both views: the SNMP view's counters (request flag 1) and the
// operator view's last-cleared times (flag 0).
struct ViewLists {
  std::vector<CounterListPtr> snmp, op;
  RecordViews records() const { return RecordViews{records_in(snmp), records_in(op)}; }
};

constexpr uint8_t kOperatorView = 0;
constexpr uint8_t kSnmpView = 1;

// The served ports in one query per view: a range for every run of them
// that is consecutive in the table (one range for the whole chassis when
// every port is served). `both` false: the SNMP view alone. *rc: the failed
// query's code, or 0.
std::string fetch_interfaces(uint32_t handle, const std::vector<IfIndexRange>& runs, ViewLists* lists,
                             bool both, uint32_t* rc_out) {
  if (runs.empty()) return "";
  if (runs.size() > UINT16_MAX) return "interface counters: too many port ranges";
  std::unique_ptr<IfIndexRangeList, FreeDeleter> ranges(static_cast<IfIndexRangeList*>(
      std::calloc(1, sizeof(IfIndexRangeList) + runs.size() * sizeof(IfIndexRange))));
  if (!ranges) return "interface counters: out of memory";
  ranges->count = static_cast<uint16_t>(runs.size());
  for (size_t i = 0; i < runs.size(); ++i) ranges->range[i] = runs[i];
  for (uint8_t view : {kSnmpView, kOperatorView}) {
    if (view == kOperatorView && !both) break;
    CounterList* list = nullptr;
    uint32_t rc = tallix_get_intf_counters(handle, ranges.get(), &list, view);
    CounterListPtr owned(list);
    if (rc == 0 && owned == nullptr) rc = TALLIX_E_FAILED;
    *rc_out = rc;
    if (rc != 0)
      return std::string(view == kSnmpView ? "" : "last-cleared times: ") +
             "interface counters: " + result_text(rc);
    (view == kSnmpView ? lists->snmp : lists->op).push_back(std::move(owned));
  }
  return "";
}

// The VLANs in queries of at most TALLIX_VLAN_BATCH ids, in the SNMP view and
// then in the operator view; the first failed query ends the fetch.
std::string fetch_vlans(uint32_t handle, const std::vector<uint32_t>& ids, ViewLists* lists) {
  for (uint8_t view : {kSnmpView, kOperatorView}) {
    std::vector<CounterListPtr>* into = view == kSnmpView ? &lists->snmp : &lists->op;
    frontend::VlanFetchFailure failure;
    // The empty stop function lets the fetch run to its end. Batches taken before a failure stay
    // in the lists, so a failed scrape can still show those VLANs.
    const uint32_t rc = frontend::fetch_vlan_batches(
        handle, ids, [into](CounterListPtr l) { into->push_back(std::move(l)); }, {}, &failure, view);
    // first_id is an index into ids, not a VLAN id: if the second batch fails, the message names
    // ids[TALLIX_VLAN_BATCH].
    if (rc != 0)
      return std::string(view == kSnmpView ? "" : "last-cleared times: ") + "VLAN counters (" +
             std::to_string(ids[failure.first_id]) + " and on): " + result_text(rc);
  }
  return "";
}

// The exporter's own metrics: how the scrape went, and the library's
// receive counters.
void append_exporter_families(size_t intf_skipped, size_t vlan_skipped, bool success,
                              std::chrono::steady_clock::duration took, std::vector<Family>* families) {
  Family skipped = gauge("tallix_scrape_records_skipped", "",
                         "Records of the last scrape that were left out: not found by the service, "
                         "not a chassis port, or repeated.");
  skipped.add(LabelBlock{{"object", "interface"}}, format_u64(intf_skipped));
  skipped.add(LabelBlock{{"object", "vlan"}}, format_u64(vlan_skipped));
  families->push_back(std::move(skipped));
  families->push_back(counter("tallix_library_recv_interrupted",
                              "Receive waits of the client library that a signal interrupted.",
                              read_counter(g_tallix_recv_intr)));
  families->push_back(counter("tallix_library_recv_aborted",
                              "Counter replies the client library gave up on after four interrupted waits.",
                              read_counter(g_tallix_recv_abort)));
  families->push_back(counter("tallix_library_recv_other_errors",
                              "Receives of the client library that failed other than by an interrupt.",
                              read_counter(g_tallix_other_recv_err)));
  Family ok = gauge("tallix_scrape_success", "", "1 when every query of the scrape succeeded, else 0.");
  ok.add(LabelBlock{}, success ? "1" : "0");
  families->push_back(std::move(ok));
  Family duration = gauge("tallix_scrape_duration_seconds", "seconds", "How long the scrape's queries took.");
  duration.add(LabelBlock{}, format_double(std::chrono::duration<double>(took).count()));
  families->push_back(std::move(duration));
}

}  // namespace

Collector::Collector(uint32_t handle, VlanSource vlans, frontend::SwitchAccess* link)
    : handle_(handle), vlans_(std::move(vlans)), chassis_(link) {}

ScrapeOutcome Collector::scrape(uint32_t collectors) {
  std::lock_guard<std::mutex> lock(mu_);
  // However many calls the collection makes, it waits for the service once.
  const platform::XportWaitScope one_wait;
  auto start = std::chrono::steady_clock::now();
  ScrapeOutcome out;
  out.collectors = collectors;
  const bool want_interfaces = (collectors & (kInterfacesCollector | kAveragesCollector)) != 0;
  const bool want_vlans = (collectors & kVlansCollector) != 0;
  size_t intf_skipped = 0, vlan_skipped = 0;
  std::optional<std::string> created;
  std::vector<IfidxPortState> states;

  // The ports' part, from one table: made again from scratch when the
  // table was stale.
  auto ports_part = [&](const std::vector<platform::PortInfo>& table) {
    frontend::AttemptSeen seen;
    out.families.clear();
    out.error.clear();
    intf_skipped = 0;
    std::vector<PortLabel> ports;
    std::vector<IfIndexRange> runs;
    ports.reserve(table.size());
    bool in_run = false;
    for (const auto& p : table) {
      const bool kept = filter_.keeps(p.name);
      if (kept) {
        ports.push_back(PortLabel{p.if_index, p.name, p.type, p.speed_bps, {}});
        if (in_run)
          runs.back().last_if_index = p.if_index;
        else
          runs.push_back(IfIndexRange{p.if_index, p.if_index});
      }
      in_run = kept;
    }
    if (collectors & kInterfacesCollector) append_port_families(ports, &out.families);
    // The service's start comes from an interface record: a scrape of the
    // VLANs alone still asks for the interfaces' SNMP view. The records go
    // once their families are written, before the VLANs are fetched.
    ViewLists intf_lists;
    out.error = table.empty() ? "interface counters: the chassis has no ports"
                              : fetch_interfaces(handle_, runs, &intf_lists,
                                                 (collectors & kInterfacesCollector) != 0, &seen.rc);
    RecordViews intf_records = intf_lists.records();
    if (!intf_records.snmp.empty()) seen.stamp = frontend::service_stamp(intf_records.snmp.front());
    created =
        service_start_.observe(seen.stamp ? std::optional<uint64_t>(seen.stamp->sample_ns) : std::nullopt,
                               seen.stamp ? seen.stamp->run_ns : 0, std::chrono::system_clock::now());
    if (!created_samples_) created.reset();
    if (want_interfaces)
      append_interface_families(ports, intf_records, created, &out.families, &intf_skipped, collectors);
    seen.records_match = intf_skipped == 0;
    if ((collectors & kInterfacesCollector) && out.error.empty()) {
      // The ports' states come from the switch's port manager, not from the
      // statistics service: a switch without one leaves the state families
      // out, and the scrape stands on its counters.
      states.clear();
      if (frontend::port_states(&states) == 0) seen.states = &states;
      append_port_state_families(ports, states, created, &out.families);
      // The descriptions come from the port manager too: without them the
      // ports are served undescribed.
      std::vector<platform::PortDescription> described;
      if (platform::fetch_port_descriptions(&described) == 0 && label_descriptions(described, &ports))
        relabel_port_families(ports, &out.families);
    }
    return seen;
  };
  std::string why;
  if (!chassis_.attempt(handle_, ports_part, &why)) {
    // No table to serve from: the families of no port, and the reason.
    out.families.clear();
    if (collectors & kInterfacesCollector) append_port_families({}, &out.families);
    created = service_start_.observe(std::nullopt, 0, std::chrono::system_clock::now());
    if (!created_samples_) created.reset();
    if (want_interfaces)
      append_interface_families({}, RecordViews{}, created, &out.families, &intf_skipped, collectors);
    out.error = why.empty() ? "the switch is not ready" : why;
  }
  if (want_vlans) {
    ViewLists vlan_lists;
    if (out.error.empty()) {
      std::vector<uint32_t> ids;
      uint32_t rc = vlans_.ids(handle_, start, &ids);
      out.error = rc != 0 ? "VLAN table walk: " + result_text(rc) : fetch_vlans(handle_, ids, &vlan_lists);
    }
    append_vlan_families(vlan_lists.records(), created, &out.families, &vlan_skipped);
  }
  out.success = out.error.empty();

  const auto took = std::chrono::steady_clock::now() - start;
  append_exporter_families(intf_skipped, vlan_skipped, out.success, took, &out.families);
  ++tally_.scrapes;
  tally_.errors += out.success ? 0 : 1;
  tally_.seconds += std::chrono::duration<double>(took).count();
  append_scrape_tally(tally_, &out.families);
  append_build_info(&out.families);
  append_process_families(&out.families);
  return out;
}

}  // namespace tallix::exporter
