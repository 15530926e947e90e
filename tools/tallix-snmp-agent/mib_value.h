// An object identifier and a value as the agent hands them to the SNMP
// side: plain data, so that the table model is tested without net-snmp.
#ifndef TALLIX_SNMP_AGENT_MIB_VALUE_H
#define TALLIX_SNMP_AGENT_MIB_VALUE_H

#include <cstdint>
#include <string>
#include <vector>

namespace tallix::snmp {

using Oid = std::vector<uint32_t>;

struct MibValue {
  enum class Type { kInteger, kOctets, kCounter32, kGauge32, kTimeTicks, kCounter64 };
  Type type = Type::kInteger;
  uint64_t number = 0;  // every type but kOctets; kInteger holds a non-negative value
  std::string octets;

  static MibValue integer(uint64_t v) { return {Type::kInteger, v, {}}; }
  static MibValue text(std::string s) { return {Type::kOctets, 0, std::move(s)}; }
  static MibValue counter32(uint64_t v) { return {Type::kCounter32, v & 0xFFFFFFFFu, {}}; }
  static MibValue gauge32(uint64_t v) { return {Type::kGauge32, v > 0xFFFFFFFFu ? 0xFFFFFFFFu : v, {}}; }
  static MibValue ticks(uint32_t v) { return {Type::kTimeTicks, v, {}}; }
  static MibValue counter64(uint64_t v) { return {Type::kCounter64, v, {}}; }
};

struct MibEntry {
  Oid oid;
  MibValue value;
};

// "1.3.6.1.2.1.2.1.0"
std::string oid_text(const Oid& oid);

}  // namespace tallix::snmp

#endif
