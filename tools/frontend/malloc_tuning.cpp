/*
 * Applies up to three mallopt settings, skipping each one the environment already names, and
 * counts those that glibc accepted.
 */
#include "tallix_frontend/malloc_tuning.h"

#include <malloc.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace tallix::frontend {

namespace {

// The glibc tunable of this name is set, in its own variable or in
// GLIBC_TUNABLES (glibc.malloc.<tunable>=...).
bool set_by_environment(const char* variable, const char* tunable) {
  if (std::getenv(variable) != nullptr) return true;
  // A substring search over the whole variable: naming the tunable is enough, whatever value
  // follows it.
  const char* all = std::getenv("GLIBC_TUNABLES");
  return all != nullptr && std::strstr(all, tunable) != nullptr;
}

// mallopt takes an int, so a threshold of 4 GiB becomes INT_MAX instead of being cut down to 0.
int clamp_int(size_t v) { return v > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(v); }

}  // namespace

int tune_malloc(const MallocTuning& tuning) {
  int set = 0;
  if (!set_by_environment("MALLOC_MMAP_THRESHOLD_", "glibc.malloc.mmap_threshold"))
    set += mallopt(M_MMAP_THRESHOLD, clamp_int(tuning.mmap_threshold)) == 1 ? 1 : 0;
  if (!set_by_environment("MALLOC_TRIM_THRESHOLD_", "glibc.malloc.trim_threshold"))
    set += mallopt(M_TRIM_THRESHOLD, clamp_int(tuning.trim_threshold)) == 1 ? 1 : 0;
  // An arena_max of 0 or less leaves glibc's own limit in place.
  if (tuning.arena_max > 0 && !set_by_environment("MALLOC_ARENA_MAX", "glibc.malloc.arena_max"))
    set += mallopt(M_ARENA_MAX, tuning.arena_max) == 1 ? 1 : 0;
  return set;
}

}  // namespace tallix::frontend
