/*
 * Turns the stamp the C library finds in a record into an optional, empty when it reports none.
 */
#include "tallix_frontend/service_stamp.h"

#include "tallix/records.h"

namespace tallix::frontend {

std::optional<ServiceStamp> service_stamp(const uint8_t* record) {
  TallixRecordStamp st;
  if (tallix_record_stamp(record, &st) == 0) return std::nullopt;
  return ServiceStamp{st.sample_ns, st.run_ns};
}

}  // namespace tallix::frontend
