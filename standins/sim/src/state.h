// What the service's parts share: the chassis, the traffic, the clock, the
// histories, the fault switch and the request statistics, under one lock.
#ifndef TALLIX_SIM_STATE_H
#define TALLIX_SIM_STATE_H

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tallix_platform/ifidx.h"

#include "fsm_log.h"
#include "histories.h"
#include "records.h"
#include "tallix_sim/chassis.h"
#include "tallix_sim/config.h"
#include "tallix_sim/faults.h"
#include "traffic.h"

namespace tallix::sim {

// Service's own result codes are errno values, so that the error-string
// service has a text for each.
inline constexpr uint32_t kErrNotFound = 2;  // ENOENT: no such interface or VLAN
inline constexpr uint32_t kErrInvalid = 22;  // EINVAL: malformed request
// Simulated time stays below 2^56 ns (about 833 days): within it no byte
// counter of the fastest port (1.6 Tb/s) can pass 2^64 and go back to zero,
// and the clock itself is far from wrapping.
inline constexpr uint64_t kMaxClockNs = uint64_t{1} << 56;
inline constexpr uint32_t kErrRange = 34;  // ERANGE: a value past what the switch takes
inline constexpr uint32_t kErrTooBig = 90;  // EMSGSIZE: more entries than one reply may carry
inline constexpr uint32_t kErrNotSupported = 95;  // ENOTSUP: request type the opcode does not take
inline constexpr uint32_t kMaxEntries = kMaxInterfaces;  // entries of one counter request: the whole chassis

struct OpcodeStats {
  uint64_t requests = 0;
  uint64_t refused = 0;
  uint64_t reply_bytes = 0;
};

struct State {
  State(const SimConfig& c, Chassis ch)
      : config(c), chassis(std::move(ch)), traffic(chassis, c.seed, c.traffic) {
    manual_ns = offset_ns = c.uptime_at_start_ns;
  }

  SimConfig config;
  Chassis chassis;
  TrafficModel traffic;
  std::mutex mu;

  // The port manager's (port_manager.h), in the chassis's interface order.
  std::vector<platform::PortState> ports;
  std::vector<std::vector<uint32_t>> channels_of;  // the port-channels each port belongs to

  // clock
  std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
  int64_t started_wall_sec = 0;
  uint32_t started_wall_nsec = 0;
  uint64_t manual_ns = 0;  // manual clock: the time
  uint64_t offset_ns = 0;  // running clock: jumps made by advance()
  uint64_t traffic_ns = 0;  // how far the traffic has run

  EventHistory sysev{"System events", 256};
  EventHistory debug{"Debug events", 512};
  FsmLog fsm{1024};

  Fault fault;
  uint32_t fault_left = 0;  // with fault.count != 0

  uint64_t seq = 0;
  std::map<uint32_t, OpcodeStats> stats;
  uint64_t peak_reply = 0;
  uint64_t clears = 0;
  uint64_t rate_changes = 0;

  // The stamp of records written at service time `now`.
  RecordStamp stamp(uint64_t now) const {
    return {now, static_cast<uint64_t>(started_wall_sec) * 1'000'000'000u + started_wall_nsec};
  }
  uint64_t now_ns() const {
    if (config.manual_clock) return manual_ns;
    auto d = std::chrono::steady_clock::now() - started;
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) + offset_ns;
  }
  // Moves the clock `ns` forward and runs the traffic up to it; false, with
  // nothing moved, when simulated time would pass kMaxClockNs.
  bool advance_clock(uint64_t ns) {
    const uint64_t now = now_ns();
    if (now > kMaxClockNs || ns > kMaxClockNs - now) return false;
    if (config.manual_clock)
      manual_ns += ns;
    else
      offset_ns += ns;
    catch_up();
    return true;
  }
  // Runs the traffic up to the present.
  void catch_up() {
    const uint64_t t = now_ns();
    if (t > traffic_ns) {
      traffic.advance(t - traffic_ns);
      traffic_ns = t;
    }
  }
};

}  // namespace tallix::sim

#endif
