// The stand-in command-line framework: arguments of a command, the reply text
// its handler prints, and typed values rendered as text.
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tallix/cli.h"
#include "tallix_platform/cli_command.h"

// Keeps a command's arguments and the reply its handler prints, and offers both to handlers
// through C functions. CliCommand copies arguments in and mirrors them as the parameter array of
// the CliContext that run() passes to the handler. The handler fetches arguments by id or in
// order, renders big-endian fields with cli_tuple and prints with cli_print. Printed text gathers
// in pending until cli_print_flush delivers it and moves it to flushed; both parts count towards
// the reply limit. A thread-local pointer names the request being run, so code that is not handed
// it can find it.
struct CliRequest {
  struct Arg {
    uint32_t attr_id;
    uint32_t kind;
    std::vector<uint8_t> value;
  };
  std::vector<Arg> args;
  // This cursor and next_reply_arg advance independently, and neither is rewound, so each gives
  // one pass over args.
  size_t next_arg = 0;
  size_t next_reply_arg = 0;
  std::string pending;
  std::string flushed;
  // A command's reply text is bounded: a handler that prints without end
  // (a walk of a service that loops) must not take the process's memory.
  size_t limit = tallix::platform::kCliReplyLimit;
  // Set once the limit is passed and not reset: later prints add nothing, though a flush still
  // delivers what is pending.
  bool cut = false;
  unsigned flushes = 0;
  std::function<void(std::string_view)> sink;
};

namespace tallix::platform {

namespace {
thread_local CliRequest* t_current_request __attribute__((tls_model("initial-exec"))) = nullptr;
}  // namespace

// Saves the pointer it replaces, so a command run from inside another's handler hands the thread
// back to the outer one. Instances must therefore end in the reverse order of their creation, on
// the same thread.
CurrentCommand::CurrentCommand(CliRequest* request) : previous_(t_current_request) {
  t_current_request = request;
}
CurrentCommand::~CurrentCommand() { t_current_request = previous_; }
CliRequest* cli_current_request() { return t_current_request; }

// Held through a unique_ptr, so its address stays put while ctx points at the request and at the
// parameter array inside it.
struct CliCommand::Impl {
  CliContext ctx{};
  CliRequest request;
  std::vector<CliParam> params;
  std::vector<CliParam*> param_ptrs;
  bool has_request = true;
};

CliCommand::CliCommand(uint32_t xport_handle, uint32_t cmd_word) : impl_(std::make_unique<Impl>()) {
  impl_->ctx.xport_handle = xport_handle;
  impl_->ctx.cmd_word = cmd_word;
  impl_->ctx.request = &impl_->request;
}

// Defined here because the unique_ptr can only delete Impl where that type is complete.
CliCommand::~CliCommand() = default;

CliCommand& CliCommand::arg(uint32_t attr_id, const void* value, uint32_t length, uint32_t kind) {
  const auto* bytes = static_cast<const uint8_t*>(value);
  impl_->request.args.push_back(CliRequest::Arg{
      attr_id, kind,
      bytes != nullptr ? std::vector<uint8_t>(bytes, bytes + length) : std::vector<uint8_t>()});
  // Growing the vectors can move their elements, so the pointers in ctx are renewed after each
  // addition. A params pointer read from ctx earlier may be stale after this.
  rebuild_params();
  return *this;
}

CliCommand& CliCommand::arg_u32(uint32_t attr_id, uint32_t value, uint32_t kind) {
  return arg(attr_id, &value, sizeof value, kind);
}

CliCommand& CliCommand::keyword(uint32_t attr_id) { return arg(attr_id, nullptr, 0, kCliKindKeyword); }

// The value is a run of host-order words: 0, the number of ranges, then a first and second word
// for each. The ranges 10-20 and 30-30 give 0, 2, 10, 20, 30, 30, which is 24 bytes.
CliCommand& CliCommand::vlan_ranges(uint32_t attr_id,
                                    const std::vector<std::pair<uint32_t, uint32_t>>& ranges) {
  std::vector<uint32_t> words;
  words.push_back(0);
  words.push_back(static_cast<uint32_t>(ranges.size()));
  for (const auto& r : ranges) {
    words.push_back(r.first);
    words.push_back(r.second);
  }
  return arg(attr_id, words.data(), static_cast<uint32_t>(words.size() * sizeof(uint32_t)));
}

void CliCommand::rebuild_params() {
  auto& args = impl_->request.args;
  impl_->params.resize(args.size());
  impl_->param_ptrs.resize(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    impl_->params[i] = CliParam{args[i].kind, args[i].attr_id, static_cast<uint32_t>(args[i].value.size()),
                                args[i].value.empty() ? nullptr : args[i].value.data()};
    impl_->param_ptrs[i] = &impl_->params[i];
  }
  // The count is a single byte: with 300 arguments the context reports 255, where a plain cast
  // would report 44. cli_arg_get still finds the rest, as it searches args itself.
  impl_->ctx.param_count = static_cast<uint8_t>(args.size() > 255 ? 255 : args.size());
  impl_->ctx.params = impl_->param_ptrs.empty() ? nullptr : impl_->param_ptrs.data();
}

void CliCommand::set_redundancy_role(uint32_t role) { impl_->ctx.redundancy_role = role; }
void CliCommand::set_cmd_word(uint32_t word) { impl_->ctx.cmd_word = word; }
// Both ctx and request() give null afterwards, so run() also makes the thread's current request
// null. The arguments and reply text are kept.
void CliCommand::drop_request() {
  impl_->has_request = false;
  impl_->ctx.request = nullptr;
}
void CliCommand::set_sink(std::function<void(std::string_view)> sink) {
  impl_->request.sink = std::move(sink);
}
// Takes effect at the next print. Raising it does not reopen a reply that was already cut.
void CliCommand::set_reply_limit(size_t bytes) { impl_->request.limit = bytes; }
CliContext* CliCommand::ctx() { return &impl_->ctx; }
CliRequest* CliCommand::request() { return impl_->has_request ? &impl_->request : nullptr; }
int CliCommand::run(int (*handler)(CliContext*)) {
  CurrentCommand current(request());
  return handler(ctx());
}
const std::string& CliCommand::flushed_text() const { return impl_->request.flushed; }
const std::string& CliCommand::pending_text() const { return impl_->request.pending; }
unsigned CliCommand::flush_count() const { return impl_->request.flushes; }

}  // namespace tallix::platform

extern "C" {

CliRequest* cli_request_handle_get(CliContext* ctx) { return ctx != nullptr ? ctx->request : nullptr; }

// With duplicate ids the first one added wins. A keyword succeeds with a null value and length 0,
// so presence is told by the return code; on -1 the outputs are left untouched. The value points
// into the request's own storage.
int cli_arg_get(CliRequest* req, uint32_t attr_id, void** value, uint32_t* length) {
  if (req == nullptr) return -1;
  for (auto& a : req->args) {
    if (a.attr_id != attr_id) continue;
    if (value != nullptr) *value = a.value.empty() ? nullptr : a.value.data();
    if (length != nullptr) *length = static_cast<uint32_t>(a.value.size());
    return 0;
  }
  return -1;
}

int cli_arg_next(CliRequest* req, void** value, uint32_t* length) {
  if (req == nullptr || req->next_arg >= req->args.size()) return -1;
  auto& a = req->args[req->next_arg++];
  if (value != nullptr) *value = a.value.empty() ? nullptr : a.value.data();
  if (length != nullptr) *length = static_cast<uint32_t>(a.value.size());
  return 0;
}

// Unlike cli_arg_next, the end is reported by id 0 and the outputs are cleared.
uint32_t cli_reply_arg_next(CliRequest* req, void** value, uint32_t* length) {
  if (req == nullptr || req->next_reply_arg >= req->args.size()) {
    if (value != nullptr) *value = nullptr;
    if (length != nullptr) *length = 0;
    return 0;
  }
  auto& a = req->args[req->next_reply_arg++];
  if (value != nullptr) *value = a.value.empty() ? nullptr : a.value.data();
  if (length != nullptr) *length = static_cast<uint32_t>(a.value.size());
  return a.attr_id;
}

}  // extern "C"

namespace {

// A format whose only conversions are plain "%s" (and "%%"): what a show's
// lines are. Such a line is put together here, the same text vsnprintf
// would make, without setting up a string stream per line.
bool only_strings(const char* format) {
  // Stepping by two skips the second character of a pair, so "%%d" is not taken for a conversion.
  // A lone trailing '%' fails the test before the step could pass the terminator.
  for (const char* p = std::strchr(format, '%'); p != nullptr; p = std::strchr(p + 2, '%'))
    if (p[1] != 's' && p[1] != '%') return false;
  return true;
}

// Appends the line; the number of characters, as vsnprintf counts them.
int append_strings(std::string* out, const char* format, va_list ap) {
  const size_t before = out->size();
  const char* literal = format;
  for (const char* p = std::strchr(literal, '%'); p != nullptr; p = std::strchr(literal, '%')) {
    out->append(literal, static_cast<size_t>(p - literal));
    if (p[1] == '%') {
      out->push_back('%');
    } else {
      const char* arg = va_arg(ap, const char*);
      out->append(arg != nullptr ? arg : "(null)");
    }
    literal = p + 2;
  }
  out->append(literal);
  const size_t n = out->size() - before;
  // The count must fit the int that cli_print returns; otherwise the line is taken back out.
  if (n > static_cast<size_t>(INT_MAX)) {
    out->resize(before);
    return -1;
  }
  return static_cast<int>(n);
}

// Past the limit, the reply ends at the last whole line that fits, then a
// line saying it was cut; nothing more is taken. False once cut.
bool keep_within_limit(CliRequest* req) {
  const size_t total = req->flushed.size() + req->pending.size();
  if (total <= req->limit) return true;
  // Flushed text cannot be recalled, so only pending is trimmed. With a limit of 100, 60 bytes
  // flushed and 50 pending, room is 40 and the last newline among indexes 0 to 39 ends the kept
  // text. Without one, pending is emptied. The zero test keeps room - 1 from wrapping round. The
  // notice is added on top, so the final reply can exceed the limit.
  const size_t room = req->limit > req->flushed.size() ? req->limit - req->flushed.size() : 0;
  const size_t line_end = room == 0 ? std::string::npos : req->pending.rfind('\n', room - 1);
  req->pending.resize(line_end == std::string::npos ? 0 : line_end + 1);
  req->pending +=
      "% reply cut: it passed the " + std::to_string(req->limit) + "-byte limit of a command's reply\n";
  req->cut = true;
  return false;
}

}  // namespace

extern "C" {

// The field must hold 8 big-endian bytes for a 0x15 id and 4 otherwise; 00 00 01 00 under a 32-bit
// id gives "256". The result lives in one buffer per thread, so the next call overwrites it: print
// or copy it first.
const char* cli_tuple(uint32_t attr_id, const void* field) {
  thread_local char text[24] __attribute__((tls_model("initial-exec")));
  if (field == nullptr) return "";
  const auto* p = static_cast<const uint8_t*>(field);
  // Decimal digits without a format string to parse: a show prints one
  // value per line, tens of thousands of lines.
  uint64_t v = 0;
  if ((attr_id >> 24) == 0x15) {
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
  } else {
    v = (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
  }
  // 20 digits at most, and the terminating zero: text has room for both.
  const auto end = std::to_chars(text, text + sizeof text - 1, v).ptr;
  *end = '\0';
  return text;
}

int cli_print(CliRequest* req, const char* format, ...) {
  if (req == nullptr || format == nullptr) return -1;
  if (req->cut) return -1;
  va_list ap;
  va_start(ap, format);
  if (only_strings(format)) {
    const int n = append_strings(&req->pending, format, ap);
    va_end(ap);
    return keep_within_limit(req) ? n : -1;
  }
  // The first vsnprintf uses up ap, so a second pass for long text needs its own copy.
  va_list copy;
  va_copy(copy, ap);
  char small[256];
  int n = std::vsnprintf(small, sizeof small, format, ap);
  va_end(ap);
  if (n < 0) {
    va_end(copy);
    return -1;
  }
  // n leaves out the terminating zero: 255 characters fit in small, while 256 would be truncated
  // and are formatted again at full size.
  if (static_cast<size_t>(n) < sizeof small) {
    req->pending.append(small, static_cast<size_t>(n));
  } else {
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, copy);
    big.resize(static_cast<size_t>(n));
    req->pending += big;
  }
  va_end(copy);
  // The print that crosses the limit also returns -1, although whole lines of it may have been
  // kept.
  return keep_within_limit(req) ? n : -1;
}

int cli_print_flush(CliRequest* req) {
  if (req == nullptr) return -1;
  ++req->flushes;
  if (req->sink) {
    // The sink gets a view of pending, which is cleared below, so it must copy any text it wants
    // to keep. It is called even when nothing is pending.
    req->sink(req->pending);
  } else {
    std::fwrite(req->pending.data(), 1, req->pending.size(), stdout);
    std::fflush(stdout);
  }
  req->flushed += req->pending;
  req->pending.clear();
  return 0;
}

}  // extern "C"
