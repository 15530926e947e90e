// What a counter record says of the service that wrote it, read from the
// service's own bytes of the record (TALLIX_REC_OPAQUE_OFF): this switch's
// statistics service writes layout version 1 there,
//
//     u32 layout (1) | u8 view | 3 reserved | u64 sample time, service ns
//     | u32 speed, Mbit/s | u32 sequence | u64 run, wall ns of its start
//
// and a record of another layout says nothing. The one reader of those
// bytes for the programs.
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
