// Writing counter records and counter-reply headers.
//
// Views: the operator's view counts since the last clear and carries the
// last-cleared time; the SNMP view (request flag 1) counts since the
// service started, as SNMP counters never go back, and carries no
// last-cleared time. Both carry the same averages and sampling rates.
//
// valid_bits: bit n (0-31) counter slot n is kept in this view (every slot
// for an interface, slots 8-27 for a VLAN); bit 32 the last-cleared time is
// set; bits 33-35 sampling slot 0-2 carries averages; bit 36 SNMP view.
//
// opaque (36 bytes): the service's own bytes in layout 1, as the public
// record view names them (tallix/records.h); the rest 0.
#ifndef TALLIX_SIM_RECORDS_H
#define TALLIX_SIM_RECORDS_H

#include <cstdint>

#include "tallix_sim/chassis.h"
#include "traffic.h"

namespace tallix::sim {

enum class View { kOperator, kSnmp };

inline constexpr uint64_t kValidClearedTime = 1ull << 32;
inline constexpr uint64_t kValidSampling0 = 1ull << 33;
inline constexpr uint64_t kValidSnmp = 1ull << 36;

// What a record says of the service that wrote it: the service time of the
// sample, and the run of the service (its start, wall-clock ns since the
// epoch), which tells a record of this run from one of an earlier run.
struct RecordStamp {
  uint64_t sim_ns = 0;
  uint64_t run_ns = 0;
};

// The record of c as the traffic model's clock reads it.
void write_intf_record(uint8_t* rec, const TrafficModel& m, const CounterSet& c, View view, RecordStamp stamp,
                       uint32_t seq);
void write_vlan_record(uint8_t* rec, const TrafficModel& m, const CounterSet& c, View view, RecordStamp stamp,
                       uint32_t seq);
// A record for an object the service does not have: the key echoed, the
// per-record result, nothing else.
void write_missing_record(uint8_t* rec, uint32_t key_type, uint32_t key_id, uint32_t result);

// The 53-byte counter-reply header. Besides the fields the client reads,
// it carries the request mark, the request type, the entries asked for and
// the service time in ns (wire/messages.h).
void write_reply_header(uint8_t* p, uint32_t result, uint32_t walk_status, uint32_t next_key_id,
                        uint32_t count, uint32_t req_type, uint32_t asked, uint64_t sim_ns);

}  // namespace tallix::sim

#endif
