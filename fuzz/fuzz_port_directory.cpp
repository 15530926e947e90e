// The interface-index stand-in's reader of the daemon's port directory, on
// arbitrary replies: it reads only the bytes it is given, leaves its output
// alone when it refuses, and an accepted directory encodes back to exactly
// the entry bytes the reply's length names.
#include <cstdint>
#include <cstring>
#include <vector>

#include "tallix_platform/port_directory.h"

namespace p = tallix::platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<p::PortInfo> ports = {{7, 7, "untouched", 7}};
  if (!p::decode_port_directory(data, size, &ports)) {
    if (ports.size() != 1 || ports[0].name != "untouched") __builtin_trap();
    return 0;
  }
  if (size < 8) __builtin_trap();
  const size_t length = (size_t{data[4]} << 24) | (size_t{data[5]} << 16) | (size_t{data[6]} << 8) | data[7];
  if (length > size - 8) __builtin_trap();
  const std::string again = p::encode_port_directory(ports);
  if (again.size() != length || std::memcmp(again.data(), data + 8, length) != 0) __builtin_trap();
  return 0;
}
