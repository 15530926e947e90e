// Reading the VLAN commands' requests and answering them, for tests: the ids
// a request carries, a service answer with one record per id, and the VLAN
// ids a command printed into its reply.
#ifndef TALLIX_TESTS_SUPPORT_VLAN_REQUESTS_H
#define TALLIX_TESTS_SUPPORT_VLAN_REQUESTS_H

#include <cstdint>
#include <string>
#include <vector>

#include "messages.h"

namespace tallix::test {

// key_id of every entry of a counter request (header count, entries at 13).
std::vector<uint32_t> vlan_get_ids(const Bytes& payload);
// VLAN id of every counted entry of a VLAN clear request (entries at 12).
std::vector<uint32_t> vlan_clear_ids(const Bytes& payload);

// The record the test services give VLAN `id`: key type 1, key id `id`,
// counter slot n = id * 100 + n.
Record vlan_record(uint32_t id);
// A counter reply holding vlan_record(id) for every id the request asks for.
Bytes vlan_get_answer(const Bytes& request_payload);

// The ids of the "Vlan Id" lines of a command's reply text, in order.
std::vector<uint32_t> printed_vlan_ids(const std::string& reply_text);

}  // namespace tallix::test

#endif
