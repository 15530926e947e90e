#include "service_source.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "tallix/client.h"
#include "tallix/records.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_frontend/result_text.h"
#include "tallix_frontend/service_stamp.h"
#include "tallix_platform/port_description.h"
#include "tallix_platform/xport_service.h"

namespace tallix::snmp {

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
struct ListFree {
  void operator()(CounterList* l) const { tallix_lib_free(l); }
};

// Every poll follows the switch's port table (followed_chassis.h): the
// daemon may start after the agent and may come back with another chassis,
// which the poll that sees it serves. A daemon that let the wait run out
// is not asked again in the same poll, so that a daemon that hangs costs
// one receive wait per poll, not several.
class FollowingSource final : public ServiceSource {
 public:
  FollowingSource(std::unique_ptr<frontend::SwitchAccess> sw, uint32_t handle)
      : switch_(std::move(sw)), handle_(handle), chassis_(switch_.get()) {}
  std::string description() const override { return switch_->description(); }

  bool fetch(Sample* out, std::string* error) override {
    // However many calls the poll makes, it waits for the daemon once.
    const platform::XportWaitScope one_wait;
    bool ok = false;
    std::string why;
    std::vector<IfidxPortState> states;
    auto poll = [&](const std::vector<platform::PortInfo>& ports) {
      frontend::AttemptSeen seen;
      why.clear();
      ok = query_snmp_view(handle_, ports, out, &why, &states, &seen);
      return seen;
    };
    if (!chassis_.attempt(handle_, poll, error)) {
      if (error->rfind("the port table", 0) != 0) *error = "fetching the chassis: " + *error;
      return false;
    }
    if (!ok) *error = why;
    return ok;
  }

 private:
  std::unique_ptr<frontend::SwitchAccess> switch_;
  uint32_t handle_;
  frontend::FollowedChassis chassis_;
};

}  // namespace

bool query_snmp_view(uint32_t handle, const std::vector<platform::PortInfo>& ports, Sample* out,
                     std::string* error, std::vector<IfidxPortState>* states, frontend::AttemptSeen* seen) {
  if (ports.empty()) {
    *error = "the chassis has no ports";
    return false;
  }
  // One range from the lowest to the highest if_index holds every port.
  std::unique_ptr<IfIndexRangeList, FreeDeleter> ranges(
      static_cast<IfIndexRangeList*>(std::calloc(1, sizeof(IfIndexRangeList) + sizeof(IfIndexRange))));
  if (!ranges) {
    *error = "out of memory";
    return false;
  }
  ranges->count = 1;
  ranges->range[0] = IfIndexRange{ports.front().if_index, ports.back().if_index};
  CounterList* raw = nullptr;
  uint32_t rc = tallix_get_intf_counters(handle, ranges.get(), &raw, 1);
  if (rc != 0) {
    *error = "interface counters: " + frontend::result_text(rc);
    seen->rc = rc;
    return false;
  }
  std::unique_ptr<CounterList, ListFree> list(raw);
  // The list the library hands out is exactly 4 + 548 * count bytes.
  size_t size = TALLIX_LIST_HEADER_LEN + size_t{tallix_be_u32(raw)} * TALLIX_RECORD_LEN;
  uint32_t count = tallix_list_count(raw, size);
  if (count != ports.size()) {
    *error = "the service answered " + std::to_string(count) + " records for " +
             std::to_string(ports.size()) + " ports";
    seen->records_match = false;
    return false;
  }
  Sample sample;
  sample.ports.reserve(ports.size());
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = tallix_list_record(raw, size, i);
    if (tallix_record_key_id(rec) != ports[i].if_index || tallix_record_result(rec) != 0) {
      *error = "the service does not know " + ports[i].name + " (its chassis changed)";
      seen->records_match = false;
      return false;
    }
    PortSample p;
    p.if_index = ports[i].if_index;
    p.type = ports[i].type;
    p.name = ports[i].name;
    p.speed_bps = ports[i].speed_bps;
    p.counters = column_counters(rec);
    sample.ports.push_back(std::move(p));
    if (i == 0) {
      seen->stamp = frontend::service_stamp(rec);
      if (seen->stamp) {
        sample.service_ns = seen->stamp->sample_ns;
        sample.run_ns = seen->stamp->run_ns;
      }
    }
  }
  // The ports' states come from the switch's port manager; without one they
  // stay unknown and the counters are served all the same.
  states->clear();
  if (frontend::port_states(states) == 0) {
    seen->states = states;
    auto st = states->begin();
    for (PortSample& p : sample.ports) {
      while (st != states->end() && st->if_index < p.if_index) ++st;
      if (st == states->end() || st->if_index != p.if_index) continue;
      p.state_known = true;
      p.admin_up = st->admin_up != 0;
      p.oper_up = st->oper_up != 0;
      p.last_change_ns = st->last_change_ns;
      p.oper_changes = st->oper_changes;
    }
  }
  // Their descriptions too (ifAlias); without them the ports are served undescribed.
  std::vector<platform::PortDescription> described;
  if (platform::fetch_port_descriptions(&described) == 0) {
    auto d = described.begin();
    for (PortSample& p : sample.ports) {
      while (d != described.end() && d->if_index < p.if_index) ++d;
      if (d != described.end() && d->if_index == p.if_index) p.description = d->text;
    }
  }
  *out = std::move(sample);
  return true;
}

std::unique_ptr<ServiceSource> open_source(const frontend::SwitchOptions& options, uint32_t handle,
                                           std::string* error) {
  frontend::SwitchOptions o = options;
  o.fetch_chassis_at_open = false;  // the daemon may start after the agent
  std::unique_ptr<frontend::SwitchAccess> sw = frontend::open_switch(o, handle, error);
  if (!sw) return nullptr;
  return std::make_unique<FollowingSource>(std::move(sw), handle);
}

}  // namespace tallix::snmp
