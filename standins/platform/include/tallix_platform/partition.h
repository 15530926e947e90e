/// @file
/// The stand-in system manager and partition capability service: the current
/// partition (KEM) and the table of its capability types, which a test or the
/// simulated switch sets.
///
/// partition_caps_get hands out the table as a malloc'd blob (host-order u32
/// count, then the capability types) that the caller frees;
/// partition_cap_find looks a type up in such a blob.
#ifndef TALLIX_PLATFORM_PARTITION_H
#define TALLIX_PLATFORM_PARTITION_H

#include <cstdint>
#include <vector>

namespace tallix::platform {

/// The capability type whose presence marks a K4 KEM, where VLAN counters are
/// not available.
inline constexpr uint32_t kCapK4Kem = 3;

/// Replaces the capability table of the current partition. The table starts
/// empty (a KEM that is not K4).
void partition_set_caps(std::vector<uint32_t> caps);
/// The capability table of the current partition.
std::vector<uint32_t> partition_caps();

/// While set, partition_caps_get fails (returns -1), still handing out a blob
/// so that callers show they release it on failure too.
void partition_fail_caps_get(bool fail);

/// How many times partition_caps_get was called since the last reset.
unsigned partition_caps_get_calls();

/// Empty table, no failure, call count 0.
void partition_reset();

}  // namespace tallix::platform

#endif
