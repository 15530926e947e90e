// What the benchmark files share: how a benchmark is registered, the sizes
// of the statistics service's messages, and the hooks that tear down what
// the benchmarks started (daemons, namespaces, helper processes).
#ifndef TALLIX_BENCH_SUITE_H
#define TALLIX_BENCH_SUITE_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>

#include "tallix/records.h"
#include "tallix/tlv.h"
#include "wire/messages.h"

namespace tallix::bench {

// Every benchmark is timed by the wall clock (several of them wait on
// another process) and reported in microseconds.
benchmark::internal::Benchmark* add(const std::string& name, std::function<void(benchmark::State&)> fn);

// The function registered under a name (null if none): the goal pairs run
// it again under a name of their own, one repetition at a time.
const std::function<void(benchmark::State&)>* registered(const std::string& name);

// What the calling process paid besides time, per iteration of a
// benchmark's loop, from getrusage: page faults (minor and major) and
// context switches (a blocking system call that waited, or a preemption).
// Made before the loop; report() after it sets the "faults" and "switches"
// counters.
class UsageMeter {
 public:
  UsageMeter();
  void report(benchmark::State& state) const;

 private:
  long faults_;
  long switches_;
};

// Runs when the suite is over, last registered first.
void at_end(std::function<void()> fn);
void run_end_hooks();

// The interface counts every interface operation is measured at.
inline constexpr size_t kIntfCounts[] = {1, 10, 200, 1000, 10000};
// The chassis the benchmarks' services hold: 16,000 Ethernet ports, 4,096
// to a slot (slots 1 to 4), numbered 1 to 16,000 here in if_index order, so
// that ports 1 to n are always one range.
inline constexpr uint32_t kChassisPorts = 16000;
inline constexpr uint32_t kPortsPerSlot = 4096;
uint32_t port_if_index(uint32_t port);
// The same chassis as a chassis file of the simulated switch, with VLANs
// 1 to 4,094.
// The daemon's chassis holds this many ports when the variable names a
// number from 1 to kChassisPorts (a side that plays a switch of that size).
inline constexpr const char* kChassisPortsEnv = "TALLIX_BENCH_CHASSIS_PORTS";
std::string chassis_file_text();
// Installs the chassis in this process's interface-index table.
void install_chassis();

// Message sizes, in bytes, from the wire's own definitions.
constexpr size_t counter_request_len(size_t n) { return wire::req::entry_off(n); }
constexpr size_t set_rate_request_len(size_t n) { return wire::rate_req::entry_off(n); }
constexpr size_t counter_reply_len(size_t n) { return wire::reply::record_off(n); }
constexpr size_t counter_list_len(size_t n) { return TALLIX_LIST_HEADER_LEN + size_t{TALLIX_RECORD_LEN} * n; }
inline constexpr size_t kClearReplyBytes = wire::kClearReplyLen;
inline constexpr size_t kSetRateReplyBytes = wire::kSetRateReplyLen;
inline constexpr size_t kVlanCount = 4094;
inline constexpr size_t kVlanBatch = 200;
inline constexpr size_t kTlvBufferBytes = sizeof tallix_stats_msg_buf;

// Names of the floor benchmarks, so the table and the registrations agree.
std::string rtt_name(size_t request, size_t reply);
std::string copies_name(size_t request, size_t reply, size_t list);
// The round trip plus the interface-index calls of a range of `ports`.
std::string rtt_lookups_name(size_t request, size_t reply, size_t ports);

// Registration of each group of benchmarks.
void register_floor_memory();
void register_floor_seqpacket();
void register_peer_netlink();
void register_peer_redis();
void register_ops_inproc();
void register_ops_socket();
void register_ops_vlan();
void register_ops_tlv();
void register_service_records();

}  // namespace tallix::bench

#endif
