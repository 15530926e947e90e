/*
 * Decodes the ids in a request, builds the answer to it and reads ids back from printed text. An
 * answer keeps the request's order and duplicates.
 */
#include "vlan_requests.h"

#include <cstdlib>

#include "wire/messages.h"

namespace tallix::test {

namespace w = tallix::wire;

std::vector<uint32_t> vlan_get_ids(const Bytes& payload) {
  std::vector<uint32_t> ids;
  const uint32_t count = be32(payload, w::req::kCountOff);
  // A count larger than the payload holds makes be32 throw instead of reading past the end.
  for (uint32_t k = 0; k < count; ++k) ids.push_back(be32(payload, w::req::entry_off(k) + w::key::kIdOff));
  return ids;
}

std::vector<uint32_t> vlan_clear_ids(const Bytes& payload) {
  std::vector<uint32_t> ids;
  const uint32_t count = be32(payload, w::vlan_clear::kCountOff);
  // Only counted entries are read, so the trailing zero entry does not appear as VLAN 0.
  for (uint32_t k = 0; k < count; ++k)
    ids.push_back(be32(payload, w::vlan_clear::entry_off(k) + w::vlan_clear::kEntryVlanOff));
  return ids;
}

Record vlan_record(uint32_t id) {
  // Widened before the multiplication, so large ids do not wrap at 32 bits.
  return Record().key(TALLIX_KEY_VLAN, id).counters_from(uint64_t{id} * 100);
}

Bytes vlan_get_answer(const Bytes& request_payload) {
  CounterReply reply;
  for (uint32_t id : vlan_get_ids(request_payload)) reply.add(vlan_record(id));
  return reply.bytes();
}

std::vector<uint32_t> printed_vlan_ids(const std::string& reply_text) {
  static const std::string kLabel = "Vlan Id                             :";
  std::vector<uint32_t> ids;
  for (size_t at = reply_text.find(kLabel); at != std::string::npos; at = reply_text.find(kLabel, at + 1))
    ids.push_back(static_cast<uint32_t>(std::strtoul(reply_text.c_str() + at + kLabel.size(), nullptr, 10)));
  return ids;
}

}  // namespace tallix::test
