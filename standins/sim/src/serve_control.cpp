// The simulated switch's control messages (tallix_sim/control.h).
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "handlers.h"
#include "port_manager.h"
#include "tallix_platform/port_description.h"
#include "tallix_platform/port_directory.h"
#include "tallix_sim/control.h"
#include "wire/control_messages.h"

namespace tallix::sim {

// Reads the command word that opens a control message and carries out that command on the shared
// State: moving the clock, arming or clearing the fault switch, listing the chassis and its ports,
// or changing port settings and descriptions. Each command checks its message's exact length
// before it acts, and a failed check breaks out of the switch to the one malformed reply at the
// end. Service::handle calls in with the state's mutex held, so nothing here locks. The assertions
// tie the wire constants to the platform's limit and to the PortSetting enum.
static_assert(kMaxEntries == platform::kPortSetMax, "a change may name the whole chassis");
// kSetPorts casts the wire word straight to PortSetting, so the two numberings must agree; if they
// drifted apart, an admin change could be applied as a link change.
static_assert(wire::control::set_ports::kWhatAdmin == static_cast<uint32_t>(PortSetting::kAdmin) &&
                  wire::control::set_ports::kWhatLink == static_cast<uint32_t>(PortSetting::kLink),
              "one meaning of a change's second word");

Outcome serve_control(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t cmd = 0;
  if (!in.u32(wire::control::kCommandOff, &cmd)) {
    write_text_reply(reply, kErrInvalid, "");
    return {true, kErrInvalid, true};
  }
  char line[128];
  switch (cmd) {
    case wire::control::kAdvance: {
      uint64_t ns = 0;
      if (in.size() != wire::control::advance::kLen || !in.u64(wire::control::advance::kNsOff, &ns)) break;
      // When advance_clock refuses the step, the last field of the outcome makes handle count the
      // request as refused.
      if (!s.advance_clock(ns)) {
        write_text_reply(reply, kErrRange, "the clock would pass about 833 days of simulated time\n");
        return {true, kErrRange, true};
      }
      write_text_reply(reply, 0, "");
      return {};
    }
    case wire::control::kSetFault: {
      namespace sf = wire::control::set_fault;
      uint32_t kind = 0, value = 0, count = 0, opcode = 0;
      if (in.size() != sf::kLen || !in.u32(sf::kKindOff, &kind) || !in.u32(sf::kValueOff, &value) ||
          !in.u32(sf::kCountOff, &count) || !in.u32(sf::kOpcodeOff, &opcode) ||
          kind > static_cast<uint32_t>(FaultKind::kNoReply))
        break;
      s.fault = Fault{static_cast<FaultKind>(kind), value, count, opcode};
      // fault_left is the countdown that handle decrements for each request the fault hits, so it
      // must be set together with the fault. A count of 3 hits three matching requests and then
      // switches the fault off; a count of 0 is not counted down and stays until the fault is
      // cleared or replaced.
      s.fault_left = count;
      std::snprintf(line, sizeof line, "fault switch: %s value %u count %u opcode 0x%04x",
                    fault_kind_name(s.fault.kind), value, count, opcode);
      s.sysev.add(s.now_ns(), line);
      write_text_reply(reply, 0, "");
      return {};
    }
    case wire::control::kClearFaults:
      if (in.size() != wire::control::kCommandLen) break;
      s.fault = Fault{};
      s.fault_left = 0;
      s.sysev.add(s.now_ns(), "fault switch: off");
      write_text_reply(reply, 0, "");
      return {};
    case wire::control::kChassis:
      if (in.size() != wire::control::kCommandLen) break;
      write_text_reply(reply, 0, s.chassis.to_text());
      return {};
    case wire::control::kPorts: {
      if (in.size() != wire::control::kCommandLen) break;
      std::vector<platform::PortInfo> ports;
      ports.reserve(s.chassis.interfaces.size());
      for (const Interface& i : s.chassis.interfaces)
        ports.push_back({i.if_index, i.type, i.name, i.speed_bps});
      // The states follow the entries, where a reader that knows them looks.
      const std::string text = platform::encode_port_directory(ports);
      const std::string states = platform::encode_port_directory_states(s.ports);
      uint8_t* p = reply->for_overwrite(wire::text_reply::kHeaderLen + text.size() + states.size());
      // The header gives the length of the directory text alone. With 300 bytes of text and 40 of
      // states it says 300, and the states fill the 40 bytes after that, so a reader that goes by
      // the length stops before them.
      wire::text_reply::put_header(p, 0, static_cast<uint32_t>(text.size()));
      p += wire::text_reply::kHeaderLen;
      std::copy(text.begin(), text.end(), p);
      std::copy(states.begin(), states.end(), p + text.size());
      return {};
    }
    case wire::control::kPortStates:
      if (in.size() != wire::control::kCommandLen) break;
      write_text_reply(reply, 0, platform::encode_port_states(s.ports));
      return {};
    case wire::control::kSetPorts: {
      namespace sp = wire::control::set_ports;
      uint32_t what = 0, up = 0, n = 0;
      // n is bounded before entry_off(n) turns it into a length, and the size must match exactly;
      // that is why the loop below can ignore the result of its entry reads.
      if (!in.u32(sp::kWhatOff, &what) || !in.u32(sp::kUpOff, &up) || !in.u32(sp::kCountOff, &n) ||
          (what != sp::kWhatAdmin && what != sp::kWhatLink) || up > 1 || n == 0 || n > kMaxEntries ||
          in.size() != sp::entry_off(n))
        break;
      // Each port once, in the order first named: a request that names a
      // port again is answered with its one state, not one per mention.
      std::vector<size_t> positions;
      std::vector<bool> named(s.chassis.interfaces.size());
      // This loop only checks and collects. An unknown port or one of the wrong type returns
      // before set_ports runs, so a request with one bad entry changes no port at all.
      for (uint32_t k = 0; k < n; ++k) {
        uint32_t if_index = 0;
        (void)in.u32(sp::entry_off(k), &if_index);
        const size_t at = s.traffic.intf_index(if_index);
        if (at == TrafficModel::npos) {
          std::snprintf(line, sizeof line, "no interface 0x%08x\n", if_index);
          write_text_reply(reply, kErrNotFound, line);
          return {true, kErrNotFound, false};
        }
        if (what == sp::kWhatLink && s.chassis.interfaces[at].type != platform::kIfTypeEthernet) {
          std::snprintf(line, sizeof line, "%s has no link of its own (its members' links are its link)\n",
                        s.chassis.interfaces[at].name.c_str());
          write_text_reply(reply, kErrInvalid, line);
          return {true, kErrInvalid, false};
        }
        // A repeat is skipped by its position in the chassis: entries A, B, A leave A, B in
        // positions.
        if (named[at]) continue;
        named[at] = true;
        positions.push_back(at);
      }
      const auto after = set_ports(s, static_cast<PortSetting>(what), up == 1, positions);
      write_text_reply(reply, 0, platform::encode_port_states(after));
      return {};
    }
    case wire::control::kDescriptions: {
      if (in.size() != wire::control::kCommandLen) break;
      std::vector<platform::PortDescription> all;
      all.reserve(s.chassis.interfaces.size());
      for (const Interface& i : s.chassis.interfaces) all.push_back({i.if_index, i.description});
      write_text_reply(reply, 0, platform::encode_port_descriptions(all));
      return {};
    }
    case wire::control::kSetDescription: {
      namespace sd = wire::control::set_description;
      uint32_t if_index = 0, len = 0;
      // len is widened to size_t before the addition, so with a 64-bit size_t a length near
      // UINT32_MAX cannot wrap round and match a short message.
      if (!in.u32(sd::kIfIndexOff, &if_index) || !in.u32(sd::kTextLenOff, &len) ||
          in.size() != sd::kHeaderLen + size_t{len})
        break;
      const std::string text(reinterpret_cast<const char*>(in.data() + sd::kHeaderLen), len);
      // The text is judged before the port is looked up: a faulty text for an unknown port answers
      // kErrInvalid, not kErrNotFound.
      if (std::string fault = platform::description_fault(text); !fault.empty()) {
        write_text_reply(reply, kErrInvalid, "a description " + fault + "\n");
        return {true, kErrInvalid, false};
      }
      const size_t at = s.traffic.intf_index(if_index);
      if (at == TrafficModel::npos) {
        std::snprintf(line, sizeof line, "no interface 0x%08x\n", if_index);
        write_text_reply(reply, kErrNotFound, line);
        return {true, kErrNotFound, false};
      }
      Interface& port = s.chassis.interfaces[at];
      // Setting the text a port already has succeeds without a system event.
      if (port.description != text) {
        std::snprintf(line, sizeof line, "%s: description %s", port.name.c_str(),
                      text.empty() ? "removed" : "set");
        s.sysev.add(s.now_ns(), line);
      }
      port.description = text;
      write_text_reply(reply, 0, "");
      return {};
    }
    default: break;
  }
  write_text_reply(reply, kErrInvalid, "malformed control request\n");
  return {true, kErrInvalid, true};
}

}  // namespace tallix::sim
