/*
 * Turns one raw record into an ordered JSON object: the view picks the record kind, and the kind
 * picks the descriptor tables that name and locate the counters and averages.
 */
#include "record_json.h"

#include "tallix/records.h"

namespace tallix::shell {

namespace {

TallixRecordKind kind_of(RecordView view) {
  return view == RecordView::kInterface ? TALLIX_RECORD_INTF : TALLIX_RECORD_VLAN;
}

}  // namespace

// Members in record order, named as the record view names them.
nlohmann::ordered_json record_json(const uint8_t* r, RecordView view) {
  // The kind comes from the caller's view, not from the record's key type, so the two must match.
  const TallixRecordKind kind = kind_of(view);
  nlohmann::ordered_json j;
  j["key_type"] = tallix_record_key_type(r);
  j["key_id"] = tallix_record_key_id(r);
  j["result"] = tallix_record_result(r);
  // A VLAN record with key 10 carries 10 as both key_id and vlan_id.
  if (kind == TALLIX_RECORD_VLAN) j["vlan_id"] = tallix_record_key_id(r);
  size_t n = 0;
  const TallixCounterDesc* counters = tallix_record_counters(kind, &n);
  for (size_t i = 0; i < n; ++i) j[counters[i].name] = tallix_record_counter(r, &counters[i]);
  int32_t sec = 0;
  uint32_t nsec = 0;
  (void)tallix_record_last_cleared(r, &sec, &nsec);
  j["last_cleared_sec"] = sec;
  j["last_cleared_nsec"] = nsec;
  j["valid_bits"] = tallix_record_valid_bits(r);
  // Reuses n for the number of averages, so the counter loop must be done by now.
  const TallixAverageDesc* averages = tallix_record_averages(kind, &n);
  for (size_t i = 0; i < n; ++i) {
    nlohmann::ordered_json a = nlohmann::ordered_json::array();
    for (uint32_t k = 0; k < TALLIX_SAMPLING_SLOTS; ++k)
      a.push_back(tallix_record_average(r, &averages[i], k));
    j[averages[i].name] = a;
  }
  // Element k here and in each average's array belongs to the same sampling slot.
  if (kind == TALLIX_RECORD_INTF) {
    nlohmann::ordered_json rates = nlohmann::ordered_json::array();
    for (uint32_t k = 0; k < TALLIX_SAMPLING_SLOTS; ++k) rates.push_back(tallix_record_sample_rate(r, k));
    j["sample_rate"] = rates;
  }
  return j;
}

}  // namespace tallix::shell
