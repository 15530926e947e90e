// The library's public entry points as the allocation-failure sweep runs
// them: what the scripted service must answer, how the call is made, and
// what it must give back when each of its allocations fails.
#ifndef TALLIX_TESTS_RELIABILITY_ENTRY_POINTS_H
#define TALLIX_TESTS_RELIABILITY_ENTRY_POINTS_H

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "service.h"

namespace tallix::test {

// What became of the caller's out-pointer.
enum class Out { kNone, kUntouched, kNull, kSet };

struct Outcome {
  uint32_t rc;
  Out out = Out::kNone;  // kNone: the entry point has no out-pointer
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o);

struct EntryPoint {
  std::string name;
  // Queues the replies the call will need (it may queue none).
  std::function<void(TestService&)> prepare;
  // Makes the call, classifies the out-pointer and frees what was handed out.
  std::function<Outcome()> call;
  Outcome success;
  // The outcome when allocation k + 1 fails; its size is the number of
  // allocations the call makes.
  std::vector<Outcome> on_failure;
};

inline void PrintTo(const EntryPoint& e, std::ostream* os) { *os << e.name; }

// Classifies an out-pointer that started as `sentinel`.
template <typename T>
Out classify(T* value, T* sentinel) {
  if (value == sentinel) return Out::kUntouched;
  return value == nullptr ? Out::kNull : Out::kSet;
}
// A pointer value no allocation returns.
template <typename T>
T* sentinel() {
  return reinterpret_cast<T*>(uintptr_t{0x5e});
}

// A request sent to the scripted service, as a _req step leaves it.
XportMessage sent_request();

std::vector<EntryPoint> exchange_entry_points();
std::vector<EntryPoint> intf_entry_points();
std::vector<EntryPoint> vlan_entry_points();
std::vector<EntryPoint> diag_tlv_entry_points();
std::vector<EntryPoint> entry_points();

}  // namespace tallix::test

#endif
