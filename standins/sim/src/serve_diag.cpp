// The diagnostics requests (wire/diag_messages.h): a dump names one of the
// service's routines and carries its argument record; a history request
// names a buffer by selector.
#include <cstdio>
#include <cstring>
#include <string>

#include "dump_texts.h"
#include "handlers.h"
#include "wire/diag_messages.h"

namespace tallix::sim {

namespace dm = wire::diag;

namespace {

// The dump routines by name, each with the length of its argument record.
struct Routine {
  const char* name;
  // The request's argument length must equal this exactly, since text gets a bare pointer and no
  // length.
  size_t args_len;
  // Writes the dump into out and returns the status for the reply; args points into the request's
  // own payload.
  uint32_t (*text)(State&, const uint8_t* args, std::string* out);
};

// The lambdas capture nothing, as they must to convert to plain function pointers. Each one
// decodes the argument record into the form its dump function takes.
constexpr Routine kRoutines[] = {
    {dm::kRoutineMemstats, dm::memstats_args::kLen,
     [](State& s, const uint8_t* a, std::string* out) {
       return memstats_text(s, dm::read_memstats_args(a), out);
     }},
    {dm::kRoutineFsmLog, dm::eng_args::kLen,
     [](State& s, const uint8_t* a, std::string* out) { return fsm_log_text(s, dm::read_eng_args(a), out); }},
    {dm::kRoutinePrintAll, dm::eng_args::kLen,
     [](State& s, const uint8_t* a, std::string* out) {
       return print_all_text(s, dm::read_eng_args(a), out);
     }},
};

// The comparison covers the whole of name, so a routine's name followed by a zero byte and more
// text does not match. Returns null when no row fits.
const Routine* routine_named(const std::string& name) {
  for (const Routine& r : kRoutines)
    if (name == r.name) return &r;
  return nullptr;
}

}  // namespace

Outcome serve_dump(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t args_len = 0, name_len = 0;
  std::string text;
  // args_len is bounded before it is used to find the name's length, which lies behind the
  // argument record; the total must then match both lengths exactly.
  if (!in.u32(dm::dump_req::kArgsLenOff, &args_len) || args_len > dm::kMaxArgsLen ||
      !in.u32(dm::dump_req::name_len_off(args_len), &name_len) || name_len == 0 ||
      name_len > dm::kMaxRoutineLen || in.size() != dm::dump_req::len(args_len, name_len)) {
    write_text_reply(reply, kErrInvalid, "malformed dump request\n");
    return {true, kErrInvalid, true};
  }
  const std::string name(reinterpret_cast<const char*>(in.data() + dm::dump_req::name_off(args_len)),
                         name_len);
  uint32_t status;
  if (const Routine* r = routine_named(name); r == nullptr) {
    text = "no dump routine '" + name + "'\n";
    status = kErrNotFound;
  } else if (args_len != r->args_len) {
    text = name + ": argument record of " + std::to_string(args_len) + " bytes, " +
           std::to_string(r->args_len) + " expected\n";
    status = kErrInvalid;
  } else {
    status = r->text(s, in.data() + dm::dump_req::kArgsOff, &text);
  }
  write_text_reply(reply, status, text);
  char line[128];
  std::snprintf(line, sizeof line, "dump %.64s: status %u, %zu bytes", name.c_str(), status, text.size());
  // Logged after the text is built, so a dump cannot contain the line about itself.
  s.debug.add(s.now_ns(), line);
  // Only kErrInvalid counts as a refusal. An unknown routine name answers kErrNotFound and is
  // logged as served, while an argument record of the wrong length is logged as refused.
  return {true, status, status == kErrInvalid};
}

// Returns one of the two event logs as text. handle writes its own debug line after the handler
// returns, so the debug history does not yet show the request that fetched it.
Outcome serve_history(State& s, const platform::ServiceRequest& req, Bytes* reply) {
  const wire::ByteView in(req.payload, req.length);
  uint32_t id = 0, selector = 0, flags = 0;
  if (in.size() != dm::history_req::kLen || !in.u32(dm::history_req::kIdOff, &id) ||
      !in.u32(dm::history_req::kSelectorOff, &selector) || !in.u32(dm::history_req::kFlagsOff, &flags) ||
      id != dm::kHistoryId || flags != dm::kHistoryFlags ||
      (selector != dm::kSelectorDebug && selector != dm::kSelectorSysEvents)) {
    write_text_reply(reply, kErrInvalid, "malformed event-history request\n");
    return {true, kErrInvalid, true};
  }
  const std::string text = selector == dm::kSelectorSysEvents ? s.sysev.text() : s.debug.text();
  write_text_reply(reply, 0, text);
  return {};
}

}  // namespace tallix::sim
