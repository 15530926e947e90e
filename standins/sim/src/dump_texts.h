// The texts of the service's three dump routines.
#ifndef TALLIX_SIM_DUMP_TEXTS_H
#define TALLIX_SIM_DUMP_TEXTS_H

#include <cstdint>
#include <string>

#include "state.h"

namespace tallix::sim {

// Most text one dump returns; longer output is cut with a closing line.
inline constexpr size_t kMaxDumpText = 256 * 1024;

// "dunvel_dump_memstats", 16-byte record {first pool, detail, top, pool mask}:
// the memory the service's tables use, pool by pool from `first pool` for
// the pools in the mask; with detail set, the `top` largest objects of each.
uint32_t memstats_text(State& s, uint32_t first, uint32_t detail, uint32_t top, uint32_t mask,
                       std::string* out);

// "zo_fsm_dump_fsm_log", 12-byte record {mode, arg, 0}: mode 0 the whole
// log, mode 2 its last `arg` transitions.
uint32_t fsm_log_text(State& s, uint32_t mode, uint32_t arg, std::string* out);

// "tallix_debug_eng_print_all", 12-byte record {mode, arg, 0}: mode 0 the
// service's state and its chassis, 1 a summary, 2 one object (an if_index or
// VLAN id in arg), 3 everything with every object's counters.
uint32_t print_all_text(State& s, uint32_t mode, uint32_t arg, std::string* out);

}  // namespace tallix::sim

#endif
