// Reading a command argument's value. Values sit wherever the framework
// keeps them, so they are copied out rather than read through a wider pointer.
#ifndef TALLIX_HANDLERS_ARG_VALUE_H
#define TALLIX_HANDLERS_ARG_VALUE_H

#include <cstdint>
#include <cstring>

namespace tallix::handlers {

// The u32 (host byte order) at `value`.
inline uint32_t arg_u32(const void* value) {
  uint32_t v = 0;
  std::memcpy(&v, value, sizeof v);
  return v;
}

}  // namespace tallix::handlers

#endif
