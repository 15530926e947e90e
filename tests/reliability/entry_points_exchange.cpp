// Receivers, parses and the free of the exchange.
#include <cstring>

#include "entry_points.h"
#include "messages.h"
#include "tallix/tallix.h"

namespace tallix::test {

// Runs inside the armed call, yet adds nothing to the count: xport_send is called from the test's
// own code, not from libtallix.so. The caller takes over the message and has to see it dropped,
// because the sweep checks for undropped messages after each armed call.
XportMessage sent_request() {
  XportMessage sent;
  std::memset(&sent, 0, sizeof sent);
  // Thirteen zero bytes reach just past the four-byte count that responders read at offset 9, so
  // the request names 0 keys. The answer comes from what prepare queued.
  uint8_t request[13] = {};
  XportAddress to{0xFE000000u, 399u};
  (void)xport_send(1, &to, TALLIX_OPC_GET_INTF_COUNTERS, request, sizeof request, &sent, 0, 0);
  return sent;
}

namespace {

using Rsp = uint32_t (*)(uint32_t, void**, XportMessage*);

// Nothing here drops `sent`. The receiver under test has to do that, also when its allocation
// fails, or the sweep's undropped-message check reports it.
Outcome run_rsp(Rsp rsp) {
  XportMessage sent = sent_request();
  void* copy = sentinel<void>();
  uint32_t rc = rsp(1, &copy, &sent);
  Out out = classify(copy, sentinel<void>());
  // Only a real block may be freed. The sentinel is a made-up address, and a block left here would
  // show up in live_blocks().
  if (out == Out::kSet) tallix_lib_free(copy);
  return {rc, out};
}

Bytes two_records() { return CounterReply().add(Record().distinct(1)).add(Record().distinct(2)).bytes(); }

// Each receiver makes one allocation, the copy of the reply, so the failure table has one row. The
// lambdas hold `reply` and `rsp` by value because the entry is called long after this function
// returns.
EntryPoint rsp_entry(std::string name, Rsp rsp, Bytes reply, uint32_t nomem) {
  return {std::move(name),
          [reply](TestService& s) { s.reply(reply); },
          [rsp] { return run_rsp(rsp); },
          {0, Out::kSet},
          {{nomem, Out::kNull}}};
}

}  // namespace

std::vector<EntryPoint> exchange_entry_points() {
  std::vector<EntryPoint> e;
  e.push_back(
      rsp_entry("get_intf_counters_rsp", tallix_get_intf_counters_rsp, two_records(), TALLIX_E_NOMEM));
  e.push_back(
      rsp_entry("get_vlan_counters_rsp", tallix_get_vlan_counters_rsp, two_records(), TALLIX_E_NOMEM));
  // Clear and rate receivers report a failed copy as TALLIX_E_FAILED, where the two query
  // receivers above give TALLIX_E_NOMEM. The out-pointer becomes null in both cases.
  e.push_back(
      rsp_entry("clear_intf_counters_rsp", tallix_clear_intf_counters_rsp, clear_reply(0), TALLIX_E_FAILED));
  e.push_back(rsp_entry("clear_all_intf_counters_rsp", tallix_clear_all_intf_counters_rsp, clear_reply(0),
                        TALLIX_E_FAILED));
  e.push_back(rsp_entry("set_port_rate_rsp", tallix_set_port_rate_rsp, set_rate_reply(0), TALLIX_E_FAILED));

  e.push_back({"get_intf_counters_parse",
               [](TestService&) {},
               [] {
                 Bytes reply = two_records();
                 CounterList* list = sentinel<CounterList>();
                 uint32_t rc = tallix_get_intf_counters_parse(reply.data(), &list);
                 Out out = classify(list, sentinel<CounterList>());
                 if (out == Out::kSet) tallix_lib_free(list);
                 return Outcome{rc, out};
               },
               {0, Out::kSet},
               {{TALLIX_E_NOMEM, Out::kNull}}});

  // A received message, parsed in place and dropped by the caller.
  e.push_back({"parse_intf_stats",
               [](TestService& s) { s.reply(two_records()); },
               [] {
                 XportMessage sent = sent_request();
                 XportRecvOptions opts{};
                 opts.word[0] = 1;
                 opts.word[2] = 50;
                 // The token ties the receive to this request, so it is read before `sent` is
                 // dropped.
                 opts.word[3] = xport_reply_token_get(&sent);
                 (void)xport_drop(1, &sent);
                 XportMessage reply;
                 // 0xDEAD matches neither the success row nor the failure row, so a failed receive
                 // shows up as a wrong outcome.
                 if (xport_recv(1, &reply, &opts) != 0) return Outcome{0xDEAD, Out::kNone};
                 CounterList* list = sentinel<CounterList>();
                 uint32_t rc = tallix_parse_intf_stats(&reply, &list);
                 (void)xport_drop(1, &reply);
                 Out out = classify(list, sentinel<CounterList>());
                 if (out == Out::kSet) tallix_lib_free(list);
                 return Outcome{rc, out};
               },
               {0, Out::kSet},
               {{TALLIX_E_NOMEM, Out::kNull}}});

  // Accessors read a list in place and allocate nothing.
  e.push_back({"mpls_accessors",
               [](TestService&) {},
               [] {
                 Bytes list(4 + 548, 0);
                 // Sets the last byte of the leading four-byte word, which makes it 1 in
                 // big-endian order: one 548-byte record follows. That record is all zero, so the
                 // four counters must add up to the expected 0.
                 list[3] = 1;
                 auto* l = reinterpret_cast<const CounterList*>(list.data());
                 uint64_t sum =
                     tallix_get_mpls_bytes_in_counters(l, 0) + tallix_get_mpls_pkts_in_counters(l, 0) +
                     tallix_get_mpls_bytes_out_counters(l, 0) + tallix_get_mpls_pkts_out_counters(l, 0);
                 return Outcome{static_cast<uint32_t>(sum), Out::kNone};
               },
               {0, Out::kNone},
               {}});
  return e;
}

}  // namespace tallix::test
