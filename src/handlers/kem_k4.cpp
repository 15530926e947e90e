#include "support/public_api.h"

#include <cstdlib>

namespace {

// Capability type that marks a K4 KEM.
constexpr uint32_t kCapK4 = 3;

}  // namespace

extern "C" int tallix_lib_is_kem_k4_support(void) {
  void* blob = nullptr;
  const int fetched = partition_caps_get(sysctx_partition_get(), &blob);
  // The blob is ours whenever the service set it, on failure as well.
  if (fetched != 0) {
    std::free(blob);
    return 0;  // capabilities that cannot be read count as not K4
  }
  const int found = partition_cap_find(blob, kCapK4, 0, 0);
  std::free(blob);
  return found == 0 ? 1 : 0;
}
