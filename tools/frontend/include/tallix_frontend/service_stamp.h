// What a counter record says of the service that wrote it: the record
// view's stamp (tallix_record_stamp in tallix/records.h, which names the
// service's own bytes and checks their layout version), as the programs
// hold it.
#ifndef TALLIX_FRONTEND_SERVICE_STAMP_H
#define TALLIX_FRONTEND_SERVICE_STAMP_H

#include <cstdint>
#include <optional>

namespace tallix::frontend {

struct ServiceStamp {
  uint64_t sample_ns = 0;  // the service's clock when it took the sample
  uint64_t run_ns = 0;  // when this run of the service started (Unix ns); tells two runs apart
};

// The stamp of the TALLIX_RECORD_LEN bytes at `record`; nothing when the
// record is not of layout version 1.
std::optional<ServiceStamp> service_stamp(const uint8_t* record);

}  // namespace tallix::frontend

#endif
