#include "support/public_api.h"

#include <cstdio>

#include "handlers/arg_value.h"
#include "handlers/intf_record_print.h"
#include "handlers/one_range_list.h"
#include "wire/messages.h"

namespace {

namespace wire = tallix::wire;

// The interface-index service's type code of a port-channel: the first
// question about one goes through the newer entry point.
constexpr uint8_t kTypePortChannel = 0x22;

uint32_t list_count(const CounterList* list) {
  return wire::load_u32(reinterpret_cast<const uint8_t*>(list));
}

// i must be below list_count(list); nothing here checks it.
const uint8_t* list_record(const CounterList* list, uint32_t i) {
  return reinterpret_cast<const uint8_t*>(list) + wire::list::record_off(i);
}

// Owns one CounterList handed out by the client API.
class ListHolder {
 public:
  ListHolder() = default;
  ~ListHolder() { tallix_lib_free(list_); }
  ListHolder(const ListHolder&) = delete;
  ListHolder& operator=(const ListHolder&) = delete;
  // For one API call per holder: a second call storing a new list would overwrite the pointer to
  // the first.
  CounterList** out() { return &list_; }
  CounterList* get() const { return list_; }

 private:
  CounterList* list_ = nullptr;
};

// Prints why an answer has nothing to show; true when it has records.
bool answer_has_records(const CounterList* list) {
  if (list == nullptr) {
    std::printf("Counters NULL");
    return false;
  }
  if (list_count(list) == 0) {
    std::puts("No entries returned");
    return false;
  }
  return true;
}

}  // namespace

extern "C" int show_intf_counters(CliContext* ctx) {
  CliRequest* req = cli_request_handle_get(ctx);
  void* value = nullptr;
  uint32_t length = 0;
  // Without an interface there is nothing to ask for.
  if (cli_arg_next(req, &value, &length) != 0 || value == nullptr) {
    std::puts("Show counters failure: interface missing");
    return static_cast<int>(TALLIX_E_FAILED);
  }
  const uint32_t if_index = tallix::handlers::arg_u32(value);
  std::printf("Getting counters for interface 0x%x\n", if_index);

  uint8_t type = 0;
  if (ifidx_type_get(if_index, &type) != 0) type = 0;  // an unknown kind asks the usual way

  tallix::handlers::OneRangeList ranges(if_index);
  if (!ranges.ok()) return static_cast<int>(TALLIX_E_FAILED);

  const uint32_t handle = ctx->xport_handle;
  {
    ListHolder first;
    if (type == kTypePortChannel)
      (void)tallix_get_intf_counters_new(handle, ranges.get(), first.out(), 0);
    else
      (void)tallix_get_intf_counters(handle, ranges.get(), first.out(), 0);
    if (!answer_has_records(first.get())) return static_cast<int>(TALLIX_E_FAILED);
    const uint32_t count = list_count(first.get());
    std::printf(" Entries returned %d\n", static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i) tallix::handlers::print_record_full(list_record(first.get(), i));
  }

  ListHolder second;
  (void)tallix_get_intf_counters(handle, ranges.get(), second.out(), 1);
  ranges.reset();
  if (!answer_has_records(second.get())) return static_cast<int>(TALLIX_E_FAILED);
  const uint32_t count = list_count(second.get());
  for (uint32_t i = 0; i < count; ++i) tallix::handlers::print_record_snmp(list_record(second.get(), i));
  return 0;
}
