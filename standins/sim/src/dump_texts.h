// The texts of the service's three dump routines, from their argument
// records (wire/diag_messages.h names the routines and lays out the records).
#ifndef TALLIX_SIM_DUMP_TEXTS_H
#define TALLIX_SIM_DUMP_TEXTS_H

#include <cstdint>
#include <string>

#include "state.h"
#include "wire/diag_messages.h"

namespace tallix::sim {

// Most text one dump returns; longer output is cut with a closing line.
inline constexpr size_t kMaxDumpText = 256 * 1024;

// The memory statistics: the memory the service's tables use, pool by pool
// from first_pool for the pools in pool_mask; with detail set, the `top`
// largest objects of each.
uint32_t memstats_text(State& s, const wire::diag::MemstatsArgs& args, std::string* out);

// The fsm log: mode kModeDefault the whole log, kModeById its last `arg`
// transitions.
uint32_t fsm_log_text(State& s, const wire::diag::EngArgs& args, std::string* out);

// The print-out: kModeDefault the service's state and its chassis,
// kModeBrief a summary, kModeById one object (an if_index or VLAN id in
// arg), kModeAll everything with every object's counters.
uint32_t print_all_text(State& s, const wire::diag::EngArgs& args, std::string* out);

}  // namespace tallix::sim

#endif
