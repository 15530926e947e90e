// The simulated switch's control messages (tallix_sim/control.h).
#include <cstdio>

#include "handlers.h"
#include "tallix_platform/port_directory.h"
#include "tallix_sim/control.h"

namespace tallix::sim {

static_assert(kOpcControl == platform::kPortDirectoryOpcode && kCtlPorts == platform::kPortDirectoryCommand,
              "the port directory is a control request");

Outcome serve_control(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t cmd = 0;
  if (!in.u32(0, &cmd)) {
    write_text_reply(reply, kErrInvalid, "");
    return {true, kErrInvalid, true};
  }
  char line[128];
  switch (cmd) {
    case kCtlAdvance: {
      uint64_t ns = 0;
      if (in.size() != 12 || !in.u64(4, &ns)) break;
      if (!s.advance_clock(ns)) {
        write_text_reply(reply, kErrRange, "the clock would pass about 833 days of simulated time\n");
        return {true, kErrRange, true};
      }
      write_text_reply(reply, 0, "");
      return {};
    }
    case kCtlSetFault: {
      uint32_t kind = 0, value = 0, count = 0, opcode = 0;
      if (in.size() != 20 || !in.u32(4, &kind) || !in.u32(8, &value) || !in.u32(12, &count) ||
          !in.u32(16, &opcode) || kind > static_cast<uint32_t>(FaultKind::kNoReply))
        break;
      s.fault = Fault{static_cast<FaultKind>(kind), value, count, opcode};
      s.fault_left = count;
      std::snprintf(line, sizeof line, "fault switch: %s value %u count %u opcode 0x%04x",
                    fault_kind_name(s.fault.kind), value, count, opcode);
      s.sysev.add(s.now_ns(), line);
      write_text_reply(reply, 0, "");
      return {};
    }
    case kCtlClearFaults:
      if (in.size() != 4) break;
      s.fault = Fault{};
      s.fault_left = 0;
      s.sysev.add(s.now_ns(), "fault switch: off");
      write_text_reply(reply, 0, "");
      return {};
    case kCtlChassis:
      if (in.size() != 4) break;
      write_text_reply(reply, 0, s.chassis.to_text());
      return {};
    case kCtlPorts: {
      if (in.size() != 4) break;
      std::vector<platform::PortInfo> ports;
      ports.reserve(s.chassis.interfaces.size());
      for (const Interface& i : s.chassis.interfaces)
        ports.push_back({i.if_index, i.type, i.name, i.speed_bps});
      write_text_reply(reply, 0, platform::encode_port_directory(ports));
      return {};
    }
    default: break;
  }
  write_text_reply(reply, kErrInvalid, "malformed control request\n");
  return {true, kErrInvalid, true};
}

}  // namespace tallix::sim
