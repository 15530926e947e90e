#include "tallix_frontend/service_stamp.h"

#include "tallix/records.h"

namespace tallix::frontend {

namespace {
constexpr uint32_t kLayoutVersion = 1;
constexpr size_t kSampleNsOff = 8;
constexpr size_t kRunNsOff = 24;
static_assert(kRunNsOff + 8 <= TALLIX_REC_OPAQUE_LEN, "the run fits the service's bytes");
}  // namespace

std::optional<ServiceStamp> service_stamp(const uint8_t* record) {
  const uint8_t* own = record + TALLIX_REC_OPAQUE_OFF;
  if (tallix_be_u32(own) != kLayoutVersion) return std::nullopt;
  return ServiceStamp{tallix_be_u64(own + kSampleNsOff), tallix_be_u64(own + kRunNsOff)};
}

}  // namespace tallix::frontend
