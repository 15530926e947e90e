// The sequence every convenience function runs: the builder, then the
// receiver with the same sent message, then the parse of the reply copy.
// The copy is freed on every path on which it exists; a failing step's
// result is returned as it is.
#ifndef TALLIX_CLIENT_CONVENIENCE_H
#define TALLIX_CLIENT_CONVENIENCE_H

#include <cstdint>
#include <cstdlib>

#include "tallix/xport.h"

namespace tallix::client {

// build(XportMessage* sent) -> u32; receive(void** reply, XportMessage* sent)
// -> u32; parse(const uint8_t* reply) -> u32, the operation's result.
template <typename Build, typename Receive, typename Parse>
uint32_t run_exchange(Build build, Receive receive, Parse parse) {
  XportMessage sent{};
  uint32_t rc = build(&sent);
  if (rc != 0) return rc;
  void* reply = nullptr;
  rc = receive(&reply, &sent);
  if (rc == 0) rc = parse(static_cast<const uint8_t*>(reply));
  std::free(reply);
  return rc;
}

// The parse step of clear and set-rate: the service's result is the result.
template <typename Parse>
uint32_t service_result_of(Parse parse, const uint8_t* reply) {
  uint32_t service_result = 0;
  parse(reply, &service_result);
  return service_result;
}

}  // namespace tallix::client

#endif
