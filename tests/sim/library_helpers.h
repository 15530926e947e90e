// Small helpers of the end-to-end tests: reading CounterLists, freeing them,
// and capturing what a handler prints.
#ifndef TALLIX_TESTS_SIM_LIBRARY_HELPERS_H
#define TALLIX_TESTS_SIM_LIBRARY_HELPERS_H

#include <string>

#include "capture.h"
#include "messages.h"
#include "tallix/tallix.h"
#include "wire/messages.h"

namespace tallix::test {

inline uint32_t list_count(const CounterList* l) {
  return wire::load_u32(reinterpret_cast<const uint8_t*>(l));
}
inline Bytes list_record(const CounterList* l, uint32_t i) {
  const auto* b = reinterpret_cast<const uint8_t*>(l) + wire::list::record_off(i);
  return Bytes(b, b + wire::rec::kLen);
}
inline uint64_t slot(const Bytes& rec, size_t n) { return be64(rec, wire::rec::counter_off(n)); }

// A CounterList that frees itself.
struct List {
  CounterList* p = nullptr;
  ~List() { tallix_lib_free(p); }
  CounterList** out() {
    tallix_lib_free(p);
    p = nullptr;
    return &p;
  }
};

// Runs f with standard output captured: what it printed. Checks come after,
// so that a failure's message is not captured with it.
template <typename F>
std::string stdout_of(F f) {
  StdoutCapture capture;
  f();
  return capture.take();
}

}  // namespace tallix::test

#endif
