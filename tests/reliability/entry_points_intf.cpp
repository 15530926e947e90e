// Interface counters: query, clear, clear-all, set rate, and their commands.
#include <cstring>

#include "capture.h"
#include "chassis.h"
#include "entry_points.h"
#include "messages.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"

namespace tallix::test {

namespace p = tallix::platform;
namespace attr = p::cli_attr;

namespace {

// Both ends of the one range that the direct calls pass; the commands name kFirst alone.
const uint32_t kFirst = eth(1, 1);
const uint32_t kLast = eth(1, 3);

// One record per interface asked for.
void answer_counters(TestService& s) {
  // A responder, not a queued reply, because show_intf_counters sends two queries in one call. The
  // count is at payload offset 9 and the entries start at 13, 32 bytes apart, with the interface
  // id 4 bytes in: for k = 1 the id is read at 13 + 32 + 4 = 49.
  s.set_responder([](const Request& req) {
    CounterReply reply;
    uint32_t count = be32(req.payload, 9);
    for (uint32_t k = 0; k < count; ++k)
      reply.add(Record().distinct(k + 1).key(2, be32(req.payload, 13 + 32 * size_t{k} + 4)));
    return std::optional<Bytes>(reply.bytes());
  });
}
void answer_clear(TestService& s) {
  s.set_responder([](const Request&) { return std::optional<Bytes>(clear_reply(0)); });
}
void answer_rate(TestService& s) {
  s.set_responder([](const Request&) { return std::optional<Bytes>(set_rate_reply(0)); });
}
// For the parse entries, which work on a local buffer and send nothing.
void answer_none(TestService&) {}

using Query = uint32_t (*)(uint32_t, const IfIndexRangeList*, CounterList**, uint8_t);

// Starting from the sentinel separates two kinds of failure: one that leaves the caller's pointer
// alone (request buffer, reply copy) and one that sets it to null (the list). With a null start
// both would look the same.
Outcome run_query(Query q) {
  Ranges ranges({{kFirst, kLast}});
  CounterList* list = sentinel<CounterList>();
  uint32_t rc = q(1, ranges.get(), &list, 0);
  Out out = classify(list, sentinel<CounterList>());
  if (out == Out::kSet) tallix_lib_free(list);
  return {rc, out};
}

// A _req step on its own: the sent message is the caller's to drop.
template <typename F>
Outcome run_req(F send) {
  XportMessage sent;
  std::memset(&sent, 0, sizeof sent);
  uint32_t rc = send(&sent);
  // Dropped only after success. When the step fails there is no message for the caller to drop,
  // and the sweep still expects the transport to hold none.
  if (rc == 0) (void)xport_drop(1, &sent);
  return {rc, Out::kNone};
}

// A command handler; its output is captured and thrown away.
template <typename F>
Outcome run_command(int (*handler)(CliContext*), F args) {
  p::CliCommand cmd(1);
  args(cmd);
  // Has to exist before the handler runs, so that what it prints is caught.
  StdoutCapture capture;
  int rc = handler(cmd.ctx());
  return {static_cast<uint32_t>(rc), Out::kNone};
}

// Row k of a failure table is the outcome when allocation k + 1 fails. These constants name the
// outcomes that recur in the tables below.
constexpr Outcome kNomemUntouched{TALLIX_E_NOMEM, Out::kUntouched};
constexpr Outcome kNomemNull{TALLIX_E_NOMEM, Out::kNull};
constexpr Outcome kFailed{TALLIX_E_FAILED, Out::kNone};
constexpr Outcome kHandled{0, Out::kNone};

}  // namespace

// The order and length of each failure table matter: the sweep first compares its size with the
// allocations counted in an unarmed run, then checks row n - 1 after failing allocation n. A
// library change that adds or removes an allocation needs its row changed here.
std::vector<EntryPoint> intf_entry_points() {
  std::vector<EntryPoint> e;
  // request buffer, reply copy, list
  e.push_back({"get_intf_counters",
               answer_counters,
               [] { return run_query(tallix_get_intf_counters); },
               {0, Out::kSet},
               {kNomemUntouched, kNomemUntouched, kNomemNull}});
  e.push_back({"get_intf_counters_new",
               answer_counters,
               [] { return run_query(tallix_get_intf_counters_new); },
               {0, Out::kSet},
               {kNomemUntouched, kNomemUntouched, kNomemNull}});
  e.push_back({"get_intf_counters_req",
               answer_counters,
               [] {
                 // A named object keeps the range list alive while the lambda uses the pointer
                 // from get().
                 Ranges r({{kFirst, kLast}});
                 return run_req(
                     [&](XportMessage* s) { return tallix_get_intf_counters_req(1, r.get(), 0, s); });
               },
               {0},
               {{TALLIX_E_NOMEM}}});

  // request buffer, reply copy: both TALLIX_E_FAILED
  e.push_back({"clear_intf_counters_v2",
               answer_clear,
               [] {
                 // The temporary Ranges lives until the end of the full expression, so its pointer
                 // stays valid for the whole call.
                 return Outcome{tallix_clear_intf_counters_v2(1, Ranges({{kFirst, kLast}}).get(), 1)};
               },
               {0},
               {kFailed, kFailed}});
  e.push_back({"clear_intf_counters",
               answer_clear,
               [] {
                 return Outcome{tallix_clear_intf_counters(1, Ranges({{kFirst, kLast}}).get())};
               },
               {0},
               {kFailed, kFailed}});
  e.push_back({"clear_intf_counters_req_v2",
               answer_clear,
               [] {
                 // The step stops after sending, so of the full call's two allocations only the
                 // request buffer is left.
                 Ranges r({{kFirst, kLast}});
                 return run_req(
                     [&](XportMessage* s) { return tallix_clear_intf_counters_req_v2(1, r.get(), s, 1); });
               },
               {0},
               {kFailed}});
  e.push_back({"clear_intf_counters_req",
               answer_clear,
               [] {
                 Ranges r({{kFirst, kLast}});
                 return run_req(
                     [&](XportMessage* s) { return tallix_clear_intf_counters_req(1, r.get(), s); });
               },
               {0},
               {kFailed}});
  // No range list to encode, and the _req step below allocates nothing, so the single row belongs
  // to the receiving half.
  e.push_back({"clear_all_intf_counters",
               answer_clear,
               [] { return Outcome{tallix_clear_all_intf_counters(1)}; },
               {0},
               {kFailed}});
  e.push_back(
      {"clear_all_intf_counters_req",
       answer_clear,
       [] { return run_req([](XportMessage* s) { return tallix_clear_all_intf_counters_req(1, s); }); },
       {0},
       {}});
  e.push_back({"clear_parses",
               answer_none,
               [] {
                 Bytes reply = clear_reply(7);
                 uint32_t a = 0, b = 0;
                 uint32_t rc = tallix_clear_intf_counters_parse(reply.data(), &a) |
                               tallix_clear_all_intf_counters_parse(reply.data(), &b);
                 // XOR with 7 gives zero only if the parse stored 7. An output left at its initial
                 // 0 would give 7 and fail the comparison with success.
                 return Outcome{rc | (a ^ 7) | (b ^ 7)};
               },
               {0},
               {}});

  e.push_back({"set_port_rate",
               answer_rate,
               [] {
                 return Outcome{tallix_set_port_rate(1, Ranges({{kFirst, kLast}}).get(), 500)};
               },
               {0},
               {kFailed, kFailed}});
  e.push_back({"set_port_rate_req",
               answer_rate,
               [] {
                 Ranges r({{kFirst, kLast}});
                 return run_req(
                     [&](XportMessage* s) { return tallix_set_port_rate_req(1, r.get(), 500, s); });
               },
               {0},
               {kFailed}});
  e.push_back({"set_port_rate_parse",
               answer_none,
               [] {
                 uint32_t words[4] = {1, 2, 3, 0};
                 // Starts at 9 so that a parse that stores nothing is noticed: 0 | 9 is 9, not the
                 // expected 0. Of the four words only the last is 0, so taking another one fails
                 // too.
                 uint32_t result = 9;
                 return Outcome{tallix_set_port_rate_parse(words, &result) | result};
               },
               {0},
               {}});

  // Commands. show: range list, then request, reply copy and list of each
  // of the two queries; any of them failing ends the command with
  // TALLIX_E_FAILED.
  e.push_back({"show_intf_counters", answer_counters,
               [] {
                 // Seven rows: 1 for the range list plus 2 queries of 3 allocations. Allocation 5,
                 // for example, is the second query's request buffer.
                 return run_command(show_intf_counters,
                                    [](p::CliCommand& c) { c.arg_u32(attr::kClearInterface, kFirst); });
               },
               kHandled, std::vector<Outcome>(7, kFailed)});
  // clear and set-rate: the range list fails the command; a failure inside
  // the client call is reported and the command counts as handled.
  e.push_back({"clear_intf_counters_command",
               answer_clear,
               [] {
                 // Failing allocation 1 (range list) gives TALLIX_E_FAILED; failing 2 (request
                 // buffer) or 3 (reply copy) gives 0, the same as success. The sweep therefore
                 // relies on fired(), not on the outcome, to know that a failure took place.
                 return run_command(clear_intf_counters,
                                    [](p::CliCommand& c) { c.arg_u32(attr::kClearInterface, kFirst); });
               },
               kHandled,
               {kFailed, kHandled, kHandled}});
  e.push_back({"clear_intf_counters_command_all",
               answer_clear,
               [] {
                 // With the keyword there is no range list to build, so the one allocation is that
                 // of the clear-all call and its failure still counts as handled.
                 return run_command(clear_intf_counters,
                                    [](p::CliCommand& c) { c.keyword(attr::kClearAllInterfaces); });
               },
               kHandled,
               {kHandled}});
  e.push_back({"set_tallix_port_rate_command",
               answer_rate,
               [] {
                 // Same three allocations as the clear command for one interface: range list,
                 // request buffer, reply copy.
                 return run_command(set_tallix_port_rate, [](p::CliCommand& c) {
                   c.arg_u32(attr::kRateInterface, kFirst).arg_u32(attr::kRate, 500);
                 });
               },
               kHandled,
               {kFailed, kHandled, kHandled}});
  return e;
}

}  // namespace tallix::test
