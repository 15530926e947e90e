// The platform's debug-dump and event-history messages
// (wire/diag_messages.h): a dump names one of the service's routines and
// carries its argument record; a history request names a buffer by selector.
#include <cstdio>
#include <cstring>
#include <string>

#include "dump_texts.h"
#include "handlers.h"
#include "wire/diag_messages.h"

namespace tallix::sim {

namespace dm = wire::diag;

namespace {
constexpr uint32_t kHistoryId = 541;  // the event-history facility's show request
}

Outcome serve_dump(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t args_len = 0, name_len = 0;
  std::string text;
  if (!in.u32(0, &args_len) || args_len > dm::kMaxArgsLen || !in.u32(4 + size_t{args_len}, &name_len) ||
      name_len == 0 || name_len > dm::kMaxRoutineLen || in.size() != 8 + size_t{args_len} + name_len) {
    write_text_reply(reply, kErrInvalid, "malformed dump request\n");
    return {true, kErrInvalid, true};
  }
  const wire::ByteView args = in.sub(4, args_len);
  const std::string name(reinterpret_cast<const char*>(in.data() + 8 + args_len), name_len);
  auto word = [&](size_t i) {
    uint32_t v = 0;
    (void)args.u32(4 * i, &v);
    return v;
  };
  uint32_t status;
  if (name == "dunvel_dump_memstats") {
    if (args_len != 16) {
      text = "dunvel_dump_memstats: argument record of " + std::to_string(args_len) + " bytes, 16 expected\n";
      status = kErrInvalid;
    } else {
      status = memstats_text(s, word(0), word(1), word(2), word(3), &text);
    }
  } else if (name == "zo_fsm_dump_fsm_log" || name == "tallix_debug_eng_print_all") {
    if (args_len != 12) {
      text = name + ": argument record of " + std::to_string(args_len) + " bytes, 12 expected\n";
      status = kErrInvalid;
    } else if (name[0] == 'z') {
      status = fsm_log_text(s, word(0), word(1), &text);
    } else {
      status = print_all_text(s, word(0), word(1), &text);
    }
  } else {
    text = "no dump routine '" + name + "'\n";
    status = kErrNotFound;
  }
  write_text_reply(reply, status, text);
  char line[128];
  std::snprintf(line, sizeof line, "dump %.64s: status %u, %zu bytes", name.c_str(), status, text.size());
  s.debug.add(s.now_ns(), line);
  return {true, status, status == kErrInvalid};
}

Outcome serve_history(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t id = 0, selector = 0, flags = 0;
  if (in.size() != dm::kHistoryRequestLen || !in.u32(0, &id) || !in.u32(4, &selector) || !in.u32(8, &flags) ||
      id != kHistoryId || flags != 0 ||
      (selector != dm::kSelectorDebug && selector != dm::kSelectorSysEvents)) {
    write_text_reply(reply, kErrInvalid, "malformed event-history request\n");
    return {true, kErrInvalid, true};
  }
  const std::string text = selector == dm::kSelectorSysEvents ? s.sysev.text() : s.debug.text();
  write_text_reply(reply, 0, text);
  return {};
}

}  // namespace tallix::sim
