// Raw requests to the simulated switch, built with the wire layouts, and
// ways to put them to it: straight to a Service, or over the transport.
#ifndef TALLIX_TESTS_SIM_RAW_H
#define TALLIX_TESTS_SIM_RAW_H

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "messages.h"
#include "tallix_sim/service.h"

namespace tallix::test {

using Key = std::pair<uint32_t, uint32_t>;  // key_type, key_id

Bytes counter_request(uint32_t req_type, uint8_t flag, const std::vector<Key>& keys);
Bytes vlan_keys_request(uint32_t req_type, uint8_t flag, const std::vector<uint32_t>& vlans);
Bytes vlan_clear_request(uint32_t scope, const std::vector<uint32_t>& vlans);
Bytes dump_request(const std::vector<uint32_t>& args, const std::string& routine);
Bytes history_request(uint32_t id, uint32_t selector, uint32_t flags);

// The service's reply, or nullopt when it sent none.
std::optional<Bytes> ask(sim::Service& s, uint32_t opcode, const Bytes& payload, uint32_t service_id = 399);

// One exchange over the transport: 0 with *reply set, or the errno.
int exchange(uint32_t handle, uint32_t opcode, const Bytes& payload, Bytes* reply, uint32_t service_id = 399,
             uint32_t wait = 50);

// A socket frame carrying an interface-counter request (`payload`, as
// counter_request builds it) from port 7 to the statistics service, for
// tests that speak to the daemon's socket themselves.
Bytes intf_get_frame(const Bytes& payload, uint32_t token);

// A connection of its own to the daemon's socket at `path`, or -1: blocking
// with receives bounded at 5 s, or non-blocking (a peer that must never
// wait on the daemon).
int raw_connect(const std::string& path, bool nonblocking = false);

// The text of a dump or history reply (status in *status).
std::string reply_text(const Bytes& reply, uint32_t* status);

}  // namespace tallix::test

#endif
