#include "record_json.h"

#include "wire/be.h"
#include "wire/messages.h"

namespace tallix::shell {

namespace {

namespace wire = tallix::wire;
namespace rec = tallix::wire::rec;

struct SlotName {
  size_t slot;
  const char* name;
};

constexpr SlotName kIntfSlots[] = {
    {rec::kL3RoutedBytesIn, "l3_routed_bytes_in"},
    {rec::kL3RoutedPacketsIn, "l3_routed_packets_in"},
    {rec::kL3Ipv4UcastBytesIn, "l3_ipv4_ucast_bytes_in"},
    {rec::kL3Ipv4UcastPacketsIn, "l3_ipv4_ucast_packets_in"},
    {rec::kL3Ipv4McastBytesIn, "l3_ipv4_mcast_bytes_in"},
    {rec::kL3Ipv4McastPacketsIn, "l3_ipv4_mcast_packets_in"},
    {rec::kL3Ipv6UcastBytesIn, "l3_ipv6_ucast_bytes_in"},
    {rec::kL3Ipv6UcastPacketsIn, "l3_ipv6_ucast_packets_in"},
    {rec::kL3Ipv6McastBytesIn, "l3_ipv6_mcast_bytes_in"},
    {rec::kL3Ipv6McastPacketsIn, "l3_ipv6_mcast_packets_in"},
    {rec::kL3UcastBytesIn, "l3_ucast_bytes_in"},
    {rec::kL3UcastPacketsIn, "l3_ucast_packets_in"},
    {rec::kL3McastBytesIn, "l3_mcast_bytes_in"},
    {rec::kL3McastPacketsIn, "l3_mcast_packets_in"},
    {rec::kL3RoutedBytesOut, "l3_routed_bytes_out"},
    {rec::kL3RoutedPacketsOut, "l3_routed_packets_out"},
    {rec::kL3Ipv4UcastBytesOut, "l3_ipv4_ucast_bytes_out"},
    {rec::kL3Ipv4UcastPacketsOut, "l3_ipv4_ucast_packets_out"},
    {rec::kL3Ipv4McastBytesOut, "l3_ipv4_mcast_bytes_out"},
    {rec::kL3Ipv4McastPacketsOut, "l3_ipv4_mcast_packets_out"},
    {rec::kL3Ipv6UcastBytesOut, "l3_ipv6_ucast_bytes_out"},
    {rec::kL3Ipv6UcastPacketsOut, "l3_ipv6_ucast_packets_out"},
    {rec::kL3Ipv6McastBytesOut, "l3_ipv6_mcast_bytes_out"},
    {rec::kL3Ipv6McastPacketsOut, "l3_ipv6_mcast_packets_out"},
    {rec::kL3UcastBytesOut, "l3_ucast_bytes_out"},
    {rec::kL3UcastPacketsOut, "l3_ucast_packets_out"},
    {rec::kL3McastBytesOut, "l3_mcast_bytes_out"},
    {rec::kL3McastPacketsOut, "l3_mcast_packets_out"},
    {rec::kMplsUcastBytesIn, "mpls_ucast_bytes_in"},
    {rec::kMplsUcastPacketsIn, "mpls_ucast_packets_in"},
    {rec::kMplsUcastBytesOut, "mpls_ucast_bytes_out"},
    {rec::kMplsUcastPacketsOut, "mpls_ucast_packets_out"},
};

constexpr SlotName kVlanSlots[] = {
    {rec::kL2UcastOctets, "l2_ucast_octets"},
    {rec::kL2UcastPackets, "l2_ucast_packets"},
    {rec::kL2McastOctets, "l2_mcast_octets"},
    {rec::kL2McastPackets, "l2_mcast_packets"},
    {rec::kL2BcastOctets, "l2_bcast_octets"},
    {rec::kL2BcastPackets, "l2_bcast_packets"},
    {rec::kL2UnknownOctets, "l2_unknown_octets"},
    {rec::kL2UnknownPackets, "l2_unknown_packets"},
    {rec::kVlanL3RoutedOctetsIn, "l3_routed_octets_in"},
    {rec::kVlanL3RoutedPacketsIn, "l3_routed_packets_in"},
    {rec::kVlanL3RoutedOctetsOut, "l3_routed_octets_out"},
    {rec::kVlanL3RoutedPacketsOut, "l3_routed_packets_out"},
    {rec::kVlanL3McastOctetsIn, "l3_mcast_octets_in"},
    {rec::kVlanL3McastPacketsIn, "l3_mcast_packets_in"},
    {rec::kVlanL3McastOctetsOut, "l3_mcast_octets_out"},
    {rec::kVlanL3McastPacketsOut, "l3_mcast_packets_out"},
    {rec::kVlanL3UcastOctetsIn, "l3_ucast_octets_in"},
    {rec::kVlanL3UcastPacketsIn, "l3_ucast_packets_in"},
    {rec::kVlanL3UcastOctetsOut, "l3_ucast_octets_out"},
    {rec::kVlanL3UcastPacketsOut, "l3_ucast_packets_out"},
};

nlohmann::ordered_json u64_array(const uint8_t* record, size_t array_off) {
  nlohmann::ordered_json a = nlohmann::ordered_json::array();
  for (size_t k = 0; k < rec::kSamplingSlots; ++k) a.push_back(wire::load_u64(record + rec::avg_off(array_off, k)));
  return a;
}

}  // namespace

uint64_t record_counter(const uint8_t* record, size_t slot) { return wire::load_u64(record + rec::counter_off(slot)); }

nlohmann::ordered_json record_json(const uint8_t* r, RecordView view) {
  nlohmann::ordered_json j;
  j["key_type"] = wire::load_u32(r + rec::kKeyTypeOff);
  j["key_id"] = wire::load_u32(r + rec::kKeyIdOff);
  j["result"] = wire::load_u32(r + rec::kResultOff);
  if (view == RecordView::kInterface) {
    for (const auto& s : kIntfSlots) j[s.name] = record_counter(r, s.slot);
  } else {
    j["vlan_id"] = wire::load_u32(r + rec::kKeyIdOff);
    for (const auto& s : kVlanSlots) j[s.name] = record_counter(r, s.slot);
  }
  j["last_cleared_sec"] = static_cast<int32_t>(wire::load_u32(r + rec::kLastClearedSecOff));
  j["last_cleared_nsec"] = wire::load_u32(r + rec::kLastClearedNsecOff);
  j["valid_bits"] = wire::load_u64(r + rec::kValidBitsOff);
  if (view == RecordView::kInterface) {
    j["avg_l3_bytes_in"] = u64_array(r, rec::kAvgL3BytesInOff);
    j["avg_l3_packets_in"] = u64_array(r, rec::kAvgL3PacketsInOff);
    j["avg_l3_bytes_out"] = u64_array(r, rec::kAvgL3BytesOutOff);
    j["avg_l3_packets_out"] = u64_array(r, rec::kAvgL3PacketsOutOff);
    j["avg_mpls_bytes_in"] = u64_array(r, rec::kAvgMplsBytesInOff);
    j["avg_mpls_packets_in"] = u64_array(r, rec::kAvgMplsPacketsInOff);
    j["avg_mpls_bytes_out"] = u64_array(r, rec::kAvgMplsBytesOutOff);
    j["avg_mpls_packets_out"] = u64_array(r, rec::kAvgMplsPacketsOutOff);
    nlohmann::ordered_json rates = nlohmann::ordered_json::array();
    for (size_t k = 0; k < rec::kSamplingSlots; ++k) rates.push_back(wire::load_u32(r + rec::sample_rate_off(k)));
    j["sample_rate"] = rates;
  }
  return j;
}

}  // namespace tallix::shell
