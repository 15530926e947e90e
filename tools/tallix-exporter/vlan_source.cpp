#include "vlan_source.h"

#include <cstdlib>
#include <unordered_set>

#include "tallix/client.h"
#include "tallix/records.h"

namespace tallix::exporter {

namespace {

struct WalkStep {
  bool have_vlan = false;
  uint32_t vlan = 0;
  bool last = false;  // the service said the table ends here
  uint32_t next_key = 0;  // key of the next request
};

// One get-next request. The reply header says whether the walk is over
// (result or walk status "no more") and where it goes on.
uint32_t walk_step(uint32_t handle, uint32_t key, WalkStep* step) {
  XportMessage sent;
  uint32_t rc = tallix_get_vlan_counters_req(handle, &key, 1, TALLIX_REQ_GET_NEXT, 0, &sent);
  if (rc != 0) return rc;
  void* copy = nullptr;
  rc = tallix_get_vlan_counters_rsp(handle, &copy, &sent);
  if (rc == TALLIX_E_INVALID) {
    // A reply without records: nothing after `key`.
    tallix_lib_free(copy);
    step->last = true;
    return 0;
  }
  if (rc != 0) {
    tallix_lib_free(copy);
    return rc;
  }
  // The receiver hands out the header and exactly `count` records.
  size_t size = 0;
  TallixReplyHeader h{};
  const bool have_header =
      tallix_reply_copy_size(copy, &size) == 0 && tallix_reply_header(copy, size, &h) == 0;
  const uint8_t* record = have_header ? tallix_reply_record(copy, size, 0) : nullptr;
  const bool have_record = record != nullptr;
  const uint32_t rec_result = have_record ? tallix_record_result(record) : 0;
  const uint32_t vlan = have_record ? tallix_record_key_id(record) : 0;
  tallix_lib_free(copy);
  if (!have_header) return TALLIX_E_INVALID;
  const uint32_t result = h.result;

  if (result == TALLIX_E_NO_MORE) {
    step->last = true;
    return 0;
  }
  if (result != 0) return result;
  step->have_vlan = have_record && rec_result == 0;
  step->vlan = vlan;
  step->last = tallix_reply_walk_ends(&h);
  step->next_key = h.next_key_id;
  return 0;
}

}  // namespace

uint32_t walk_vlan_table(uint32_t handle, std::vector<uint32_t>* ids) {
  ids->clear();
  std::unordered_set<uint32_t> seen;
  uint32_t key = 0;
  for (size_t steps = 0; steps < kMaxWalkSteps; ++steps) {
    WalkStep step;
    uint32_t rc = walk_step(handle, key, &step);
    if (rc != 0) return rc;
    if (step.have_vlan) {
      // A service that names a VLAN twice would walk in a circle.
      if (!seen.insert(step.vlan).second) break;
      ids->push_back(step.vlan);
    }
    if (step.last || step.next_key == key) break;  // the end, or a walk that does not move
    key = step.next_key;
  }
  return 0;
}

VlanSource VlanSource::fixed(std::vector<uint32_t> ids) {
  VlanSource s;
  s.ids_ = std::move(ids);
  return s;
}

VlanSource VlanSource::walking(std::chrono::seconds refresh) {
  VlanSource s;
  s.walk_ = true;
  s.refresh_ = refresh;
  return s;
}

uint32_t VlanSource::ids(uint32_t handle, Clock::time_point now, std::vector<uint32_t>* out) {
  if (walk_ && (!walked_at_ || now - *walked_at_ >= refresh_)) {
    std::vector<uint32_t> found;
    uint32_t rc = walk_vlan_table(handle, &found);
    if (rc != 0) return rc;
    ids_ = std::move(found);
    walked_at_ = now;
  }
  *out = ids_;
  return 0;
}

}  // namespace tallix::exporter
