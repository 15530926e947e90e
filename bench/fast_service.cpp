/*
 * Answers requests by opcode from reply bytes that are already encoded, so a request costs little
 * more than a copy. use_fast_service() registers one long-lived FastService, and the transport's
 * requests reach answer() through a lambda. Interface replies are cached by record count, while
 * VLAN replies start from a template and are patched in the output buffer, leaving the template
 * unchanged. A false return means that no usable reply was produced.
 */
#include "fast_service.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "suite.h"
#include "tallix/constants.h"
#include "tallix_platform/xport_service.h"
#include "transport_select.h"
#include "wire/messages.h"

namespace tallix::bench {

namespace {

namespace w = tallix::wire;
using Bytes = std::vector<uint8_t>;

// A counter reply of n records with plausible counters; key ids left 0.
Bytes counter_reply(uint32_t n, uint32_t key_type) {
  Bytes b(counter_reply_len(n), 0);
  w::store_u32(b.data() + w::reply::kCountOff, n);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* r = b.data() + w::reply::record_off(i);
    w::store_u32(r + w::rec::kKeyTypeOff, key_type);
    // Values differ by record and slot: record 1, slot 2 holds 2 * 1,000,003 * 3 = 6,000,018.
    for (size_t s = 0; s < w::rec::kCounterSlots; ++s)
      w::store_u64(r + w::rec::counter_off(s), (uint64_t{i} + 1) * 1'000'003ull * (s + 1));
  }
  return b;
}

class FastService {
 public:
  bool answer(const platform::ServiceRequest& req, platform::ReplyBuffer* out) {
    const w::ByteView in(req.payload, req.length);
    switch (req.opcode) {
      case TALLIX_OPC_GET_INTF_COUNTERS: {
        uint32_t n = 0;
        // The upper bound also limits the cache behind intf_reply() to kChassisPorts entries.
        if (!in.u32(w::req::kCountOff, &n) || n == 0 || n > kChassisPorts) return false;
        const Bytes& t = intf_reply(n);
        return out->assign(t.data(), t.size());
      }
      case TALLIX_OPC_CLEAR_INTF_COUNTERS:
      case TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS: return out->assign(clear_reply_.data(), clear_reply_.size());
      case TALLIX_OPC_SET_PORT_RATE: return out->assign(rate_reply_.data(), rate_reply_.size());
      case TALLIX_OPC_GET_VLAN_COUNTERS: return vlan(in, out);
      default: return false;
    }
  }

 private:
  // Builds the reply for n on its first request. The returned reference stays valid as the map
  // grows, because rehashing an unordered_map does not move its elements.
  const Bytes& intf_reply(uint32_t n) {
    auto it = intf_.find(n);
    if (it == intf_.end()) it = intf_.emplace(n, counter_reply(n, TALLIX_KEY_INTF)).first;
    return it->second;
  }

  bool vlan(const w::ByteView& in, platform::ReplyBuffer* out) {
    uint32_t req_type = 0, n = 0;
    if (!in.u32(w::req::kReqTypeOff, &req_type) || !in.u32(w::req::kCountOff, &n) || n == 0 ||
        n > TALLIX_VLAN_BATCH)
      return false;
    if (req_type == TALLIX_REQ_GET_NEXT) {
      uint32_t after = 0;
      if (!in.u32(w::req::entry_off(0) + w::key::kIdOff, &after)) return false;
      // A walk starts with id 0, which yields VLAN 1. The last VLAN already carries
      // TALLIX_E_NO_MORE in its walk status; asking past it gets a bare header with that code as
      // the result.
      if (after >= kVlanCount) {
        uint8_t* p = out->resize(w::reply::kHeaderLen);
        if (p != nullptr) w::store_u32(p + w::reply::kResultOff, TALLIX_E_NO_MORE);
        return p != nullptr;
      }
      const uint32_t v = after + 1;
      if (!out->assign(vlan_one_.data(), vlan_one_.size())) return false;
      uint8_t* p = out->data();
      w::store_u32(p + w::reply::record_off(0) + w::rec::kKeyIdOff, v);
      w::store_u32(p + w::reply::kNextKeyIdOff, v);
      w::store_u32(p + w::reply::kWalkStatusOff, v == kVlanCount ? TALLIX_E_NO_MORE : 0);
      return true;
    }
    if (vlan_bulk_.size() != counter_reply_len(TALLIX_VLAN_BATCH))
      vlan_bulk_ = counter_reply(TALLIX_VLAN_BATCH, TALLIX_KEY_VLAN);
    // The loop below reads ids straight from the payload, so all n 32-byte entries must be present
    // first.
    if (!in.has(w::req::entry_off(0), size_t{32} * n)) return false;
    uint8_t* p = out->resize(counter_reply_len(n));
    if (p == nullptr) return false;
    // A record's counters depend only on its index, so a prefix of the full batch serves any
    // smaller n once the count and ids are overwritten.
    std::memcpy(p, vlan_bulk_.data(), counter_reply_len(n));
    w::store_u32(p + w::reply::kCountOff, n);
    // Ids are copied as raw wire bytes, in request order, so duplicates are simply echoed.
    for (uint32_t i = 0; i < n; ++i)
      std::memcpy(p + w::reply::record_off(i) + w::rec::kKeyIdOff,
                  in.data() + w::req::entry_off(i) + w::key::kIdOff, 4);
    return true;
  }

  std::unordered_map<uint32_t, Bytes> intf_;
  Bytes clear_reply_ = Bytes(kClearReplyBytes, 0);
  Bytes rate_reply_ = Bytes(kSetRateReplyBytes, 0);
  Bytes vlan_one_ = counter_reply(1, TALLIX_KEY_VLAN);
  Bytes vlan_bulk_;
};

}  // namespace

void use_fast_service() {
  static FastService* service = nullptr;
  install_chassis();
  select_inproc_transport();
  // Repeated calls select the chassis and transport again but register only once. The service is
  // never deleted, so the handler's pointer stays valid.
  if (service == nullptr) {
    service = new FastService();
    platform::xport_register_service(XportAddress{w::kServiceNode, w::kServiceId},
                                     [](const platform::ServiceRequest& r, platform::ReplyBuffer* out) {
                                       return service->answer(r, out);
                                     });
  }
}

}  // namespace tallix::bench
