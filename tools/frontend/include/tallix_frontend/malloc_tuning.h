// glibc malloc options for the programs that make large calls (the shell,
// the exporter, the SNMP agent, the statistics daemon), set once at start.
//
// A get of n interfaces makes three reply-sized allocations (the
// transport's buffer, the reply copy, the counter list: 548 bytes per
// interface each) and frees them when the call is over. As glibc comes,
// blocks that large are mapped and unmapped per call, or the heap's top is
// trimmed after each free, so every call faults the same pages in again.
// Keeping freed memory (mmap and trim thresholds above the largest reply)
// makes a call cost its copies, not its page faults; capping the arenas
// keeps a program with worker threads from holding a reply's worth of
// memory per thread.
#ifndef TALLIX_FRONTEND_MALLOC_TUNING_H
#define TALLIX_FRONTEND_MALLOC_TUNING_H

#include <cstddef>

namespace tallix::frontend {

struct MallocTuning {
  // Blocks up to this size come from the heap, not from a mapping of their own.
  size_t mmap_threshold = size_t{64} << 20;
  // Freed memory at the top of the heap is kept up to this much.
  size_t trim_threshold = size_t{128} << 20;
  // Arenas at most (threads share them beyond).
  int arena_max = 2;
};

// Sets the options, each one unless the environment already sets it
// (MALLOC_MMAP_THRESHOLD_, MALLOC_TRIM_THRESHOLD_, MALLOC_ARENA_MAX, or any
// GLIBC_TUNABLES): an operator's own choice wins. Returns how many were set.
int tune_malloc(const MallocTuning& tuning = MallocTuning());

}  // namespace tallix::frontend

#endif
