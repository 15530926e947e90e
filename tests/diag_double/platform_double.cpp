/*
 * Stands in for the platform when the diagnostics tests link: the dump, history and TLV functions
 * record their arguments in one shared Doubles object and return the results a test has set there.
 * The remaining operations keep no record and give fixed answers.
 */
#include "platform_double.h"

#include <cerrno>
#include <cstring>

namespace tallix::test::dbl {

// Built on first use and shared by the tests and the C functions below, so both see the same
// records and settings.
Doubles& doubles() {
  static Doubles d;
  return d;
}

// Assigning a fresh object empties the vectors and brings back the defaults, such as a padded size
// of 24 and no failing append.
void reset_doubles() { doubles() = Doubles(); }

}  // namespace tallix::test::dbl

using tallix::test::dbl::doubles;

extern "C" {

int dbg_remote_dump(uint32_t handle, const XportAddress* service, const void* args, uint32_t args_len,
                    const char* routine) {
  const auto* a = static_cast<const uint8_t*>(args);
  // The address, argument bytes and name are copied, so they can be checked after the caller's
  // buffers are gone.
  doubles().dumps.push_back({handle, *service, service, std::vector<uint8_t>(a, a + args_len), routine});
  return doubles().dump_result;
}

int evhist_show_instance(CliContext* ctx, const XportAddress* instance, uint32_t id, uint32_t selector,
                         uint32_t flags) {
  doubles().hists.push_back({ctx, *instance, id, selector, flags});
  return doubles().hist_result;
}

// The answer ignores value_len, so a caller that worked out the padding itself would get a
// different size.
uint32_t tlv_padded_size(uint32_t value_len) {
  doubles().size_args.push_back(value_len);
  return doubles().padded_size;
}

uint32_t tlv_padded_append(void* array, uint32_t room, uint16_t type, uint32_t value_len, const void* value,
                           uint32_t flags) {
  auto& d = doubles();
  // Only the pointers are kept and nothing is written to the array, so the caller's list must
  // outlive the checks.
  d.appends.push_back({array, room, type, value_len, value, flags});
  // The call is recorded first, so the size is its 1-based number: with fail_append_at = 2 the
  // second call fails. A setting of 0 never matches.
  return d.appends.size() == d.fail_append_at ? d.fail_code : 0;
}

// ---- not used by the code under test ------------------------------------------

int xport_send(uint32_t, const XportAddress*, uint32_t, const void*, uint32_t, XportMessage*, uint32_t,
               uint32_t) {
  // An exchange attempted by mistake fails with an error instead of appearing to work.
  errno = ENOSYS;
  return -1;
}
uint32_t xport_reply_token_get(XportMessage*) { return 0; }
int xport_drop(uint32_t, XportMessage*) { return 0; }
int xport_recv(uint32_t, XportMessage*, XportRecvOptions*) {
  errno = ENOSYS;
  return -1;
}
void* xport_payload_get(XportMessage*) { return nullptr; }
uint32_t xport_payload_len(XportMessage*) { return 0; }
CliRequest* cli_request_handle_get(CliContext* ctx) { return ctx != nullptr ? ctx->request : nullptr; }
int cli_arg_get(CliRequest*, uint32_t, void**, uint32_t*) { return -1; }
int cli_arg_next(CliRequest*, void**, uint32_t*) { return -1; }
uint32_t cli_reply_arg_next(CliRequest*, void** value, uint32_t*) {
  if (value != nullptr) *value = nullptr;
  return 0;
}
const char* cli_tuple(uint32_t, const void*) { return ""; }
int cli_print(CliRequest*, const char*, ...) { return 0; }
int cli_print_flush(CliRequest*) { return 0; }
uint32_t ifidx_range_port_count(uint32_t, uint32_t, uint32_t* count) {
  *count = 0;
  return 0;
}
uint32_t ifidx_range_port_at(uint32_t, uint32_t, uint32_t*, uint32_t) { return 1; }
uint32_t ifidx_type_get(uint32_t, uint8_t* type) {
  *type = 0;
  return 0;
}
const char* errcode_to_str(uint32_t) { return "error"; }
void* sysctx_partition_get(void) { return nullptr; }
int partition_caps_get(void*, void** blob) {
  *blob = nullptr;
  return -1;
}
int partition_cap_find(const void*, uint32_t, uint32_t, uint32_t) { return -1; }

}  // extern "C"
