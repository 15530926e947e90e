// VLAN counters: query API, show command (bulk and walk), clear command.
#include <cstring>

#include "capture.h"
#include "entry_points.h"
#include "messages.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "vlan_requests.h"

namespace tallix::test {

namespace p = tallix::platform;
namespace attr = p::cli_attr;

namespace {

// Each answer is built from the payload of the request it answers, so this one setup serves the id
// list, the next-VLAN query and the show command alike.
void answer_vlans(TestService& s) {
  s.set_responder([](const Request& req) { return std::optional<Bytes>(vlan_get_answer(req.payload)); });
}
// Builds a 16-byte reply that is zero except for the result, stored big-endian in bytes 8 to 11:
// 0x01020304 would give 01 02 03 04 there.
Bytes vlan_clear_reply(uint32_t result) {
  Bytes b(16, 0);
  b[8] = static_cast<uint8_t>(result >> 24);
  b[9] = static_cast<uint8_t>(result >> 16);
  b[10] = static_cast<uint8_t>(result >> 8);
  b[11] = static_cast<uint8_t>(result);
  return b;
}
void answer_vlan_clear(TestService& s) {
  s.set_responder([](const Request&) { return std::optional<Bytes>(vlan_clear_reply(0)); });
}
// A table of two VLANs: 5, then 9, then the end.
void answer_walk(TestService& s) {
  // The replies are consumed in the order they are queued. The second names 12 as the next key
  // although no record 12 follows: the walk ends on the result of the third reply, not on a key.
  s.reply(CounterReply().next_key_id(9).add(vlan_record(5)).bytes());
  s.reply(CounterReply().next_key_id(12).add(vlan_record(9)).bytes());
  s.reply(CounterReply().result(TALLIX_E_NO_MORE).bytes());
}

// The pointer starts at a sentinel so that a call which leaves it alone can be told from one that
// sets it to null. Only a pointer classified as kSet is freed, because the sentinel is no
// allocation.
template <typename F>
Outcome run_list(F query) {
  CounterList* list = sentinel<CounterList>();
  uint32_t rc = query(&list);
  Out out = classify(list, sentinel<CounterList>());
  if (out == Out::kSet) tallix_lib_free(list);
  return {rc, out};
}

// Arguments are filled in before the handler runs, and the capture lives until the handler has
// returned, so what it prints to stdout is caught. The int result is cast for comparison with the
// unsigned error codes.
template <typename F>
Outcome run_command(int (*handler)(CliContext*), F args) {
  p::CliCommand cmd(1);
  args(cmd);
  StdoutCapture capture;
  return {static_cast<uint32_t>(handler(cmd.ctx())), Out::kNone};
}

const uint32_t kIds[] = {10, 11, 12};
constexpr Outcome kNomemUntouched{TALLIX_E_NOMEM, Out::kUntouched};
constexpr Outcome kNomemNull{TALLIX_E_NOMEM, Out::kNull};
constexpr Outcome kFailed{TALLIX_E_FAILED, Out::kNone};

}  // namespace

// Each call builds its own arguments, so entries do not depend on one another. The last list holds
// the outcomes expected under failure and stays empty where no failure is expected to show.
std::vector<EntryPoint> vlan_entry_points() {
  std::vector<EntryPoint> e;
  e.push_back(
      {"get_vlan_counters",
       answer_vlans,
       [] { return run_list([](CounterList** l) { return tallix_get_vlan_counters(1, kIds, 3, l, 0); }); },
       {0, Out::kSet},
       {kNomemUntouched, kNomemUntouched, kNomemNull}});
  e.push_back(
      {"get_next_vlan_counters",
       answer_vlans,
       [] { return run_list([](CounterList** l) { return tallix_get_next_vlan_counters(1, 10, l, 0); }); },
       {0, Out::kSet},
       {kNomemUntouched, kNomemUntouched, kNomemNull}});
  e.push_back({"get_vlan_counters_req",
               answer_vlans,
               [] {
                 XportMessage sent;
                 uint32_t rc = tallix_get_vlan_counters_req(1, kIds, 3, TALLIX_REQ_GET, 0, &sent);
                 // Nothing here receives the reply, so a request that went out must be dropped or
                 // its message would stay outstanding.
                 if (rc == 0) (void)xport_drop(1, &sent);
                 return Outcome{rc};
               },
               {0},
               {{TALLIX_E_NOMEM}}});
  e.push_back({"get_vlan_counters_parse",
               [](TestService&) {},
               [] {
                 Bytes reply = CounterReply().add(vlan_record(10)).add(vlan_record(11)).bytes();
                 return run_list(
                     [&](CounterList** l) { return tallix_get_vlan_counters_parse(reply.data(), l); });
               },
               {0, Out::kSet},
               {kNomemNull}});

  // The show command holds one request buffer; without it the command fails.
  e.push_back({"show_vlan_counters_bulk",
               answer_vlans,
               [] {
                 return run_command(show_vlan_counters, [](p::CliCommand& c) {
                   c.vlan_ranges(attr::kVlanRangeList, {{10, 12}, {20, 20}});
                 });
               },
               {0},
               {kFailed}});
  // The walk keeps its one request on the stack.
  e.push_back({"show_vlan_counters_walk",
               answer_walk,
               [] { return run_command(show_vlan_counters, [](p::CliCommand&) {}); },
               {0},
               {}});
  e.push_back({"send_vlan_bulk",
               answer_vlans,
               [] {
                 p::CliCommand cmd(1);
                 // 13 leading bytes and two 32-byte entries make 77. The entries hold 10 and 11 at
                 // offsets 20 and 52, and 1 at offsets 16 and 48; the count of 2 passed below must
                 // match.
                 Bytes request(13 + 32 * 2, 0);
                 request[13 + 7] = 10;
                 request[13 + 32 + 7] = 11;
                 request[13 + 3] = request[13 + 32 + 3] = 1;
                 StdoutCapture capture;
                 return Outcome{send_vlan_bulk(cmd.ctx(), request.data(), 2, cmd.request())};
               },
               {0},
               {}});
  e.push_back({"kem_k4_support",
               [](TestService&) {},
               [] { return Outcome{static_cast<uint32_t>(tallix_lib_is_kem_k4_support())}; },
               {0},
               {}});

  // The clear command allocates its request buffer first, list or no list.
  e.push_back({"clear_vlan_listed",
               answer_vlan_clear,
               [] {
                 return run_command(tallix_clear_vlan, [](p::CliCommand& c) {
                   c.vlan_ranges(attr::kVlanRangeList, {{10, 12}});
                 });
               },
               {0},
               {kFailed}});
  e.push_back({"clear_vlan_all",
               answer_vlan_clear,
               [] { return run_command(tallix_clear_vlan, [](p::CliCommand&) {}); },
               {0},
               {kFailed}});
  e.push_back({"clear_vlan_bulk",
               answer_vlan_clear,
               [] {
                 p::CliCommand cmd(1);
                 Bytes request(6444, 0);
                 // The one entry starts at offset 12 here, not 13 as in send_vlan_bulk, which puts
                 // the 10 at offset 19.
                 request[12 + 7] = 10;
                 StdoutCapture capture;
                 return Outcome{clear_vlan_bulk(cmd.ctx(), request.data(), 1, cmd.request(), 0)};
               },
               {0},
               {}});
  return e;
}

}  // namespace tallix::test
