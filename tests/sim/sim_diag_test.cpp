// The simulated service's dump routines and event histories.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "service_fixture.h"

using namespace tallix::test;
using namespace std::chrono_literals;

namespace {

// ---- dumps and histories ------------------------------------------------------------

TEST_F(ServiceTest, DumpRoutinesTellTheServiceState) {
  // The clock is manual, so this step is the time the service sees pass. The two requests after it
  // give the dumps something to show: the rate of 45 s on Ethernet1/5 and the 0x7809
  // (set-port-rate) entry in the log.
  svc->advance(1s);
  (void)ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(45, {kEth1_5}));
  (void)get_intf({kEth1_1});
  // args are the 32-bit words of the request record and routine is the name that selects the dump.
  // For tallix_debug_eng_print_all the first word is the mode: 0 the table, 1 a summary, 2 the one
  // interface or VLAN whose id is in the second word, 3 everything. The short record holds two
  // words, 8 bytes where 12 are expected.
  struct Case {
    const char* what;
    std::vector<uint32_t> args;
    const char* routine;
    uint32_t status;
    std::vector<const char*> has;
  } cases[] = {
      {"memstats",
       {0, 0, 5, 0xFFFFFFFF},
       "dunvel_dump_memstats",
       0,
       {"Memory statistics", "interface counters", "debug history"}},
      {"memstats detail", {0, 1, 2, 1}, "dunvel_dump_memstats", 0, {"interface counters", "bytes counted"}},
      {"fsm log",
       {0, 0, 0},
       "zo_fsm_dump_fsm_log",
       0,
       {"RECEIVED->DECODED", "DECODED->SERVED", "SERVED->REPLIED", "0x7809"}},
      {"fsm log last 2", {2, 2, 0}, "zo_fsm_dump_fsm_log", 0, {"last 2 of"}},
      {"print all, summary",
       {1, 0, 0},
       "tallix_debug_eng_print_all",
       0,
       {"Statistics service state", "0x7805"}},
      {"print all, one port", {2, kEth1_5, 0}, "tallix_debug_eng_print_all", 0, {"Ethernet1/5", "rate 45 s"}},
      {"print all, one vlan", {2, 4000, 0}, "tallix_debug_eng_print_all", 0, {"Vlan4000"}},
      {"print all, no such id",
       {2, 77, 0},
       "tallix_debug_eng_print_all",
       kENOENT,
       {"no interface or VLAN 77"}},
      {"print all, table",
       {0, 0, 0},
       "tallix_debug_eng_print_all",
       0,
       {"port-channel7", "members Ethernet1/40 Ethernet2/40", "vlan 100-199"}},
      {"print all, everything",
       {3, 0, 0},
       "tallix_debug_eng_print_all",
       0,
       {"Ethernet2/48", "Vlan4094", "mpls in"}},
      {"bad mode", {7, 0, 0}, "tallix_debug_eng_print_all", kEINVAL, {"unknown dump mode 7"}},
      {"short record", {0, 0}, "zo_fsm_dump_fsm_log", kEINVAL, {"12 expected"}},
      {"unknown routine", {0, 0, 0}, "no_such_routine", kENOENT, {"no dump routine 'no_such_routine'"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // 99 is none of the expected values, so a status left unwritten fails the case.
    uint32_t status = 99;
    auto reply = ask(*svc, wire::diag::kOpcDump, dump_request(c.args, c.routine));
    std::string text = reply_text(*reply, &status);
    EXPECT_EQ(status, c.status);
    // Refusals carry text as well, so the same search serves the cases that succeed and those that
    // fail.
    for (const char* h : c.has) EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text;
  }
  uint32_t status;
  std::string last2 =
      reply_text(*ask(*svc, wire::diag::kOpcDump, dump_request({2, 2, 0}, "zo_fsm_dump_fsm_log")), &status);
  // The table above looks for the words "last 2 of"; counting lines shows that the log really was
  // cut to two transitions.
  EXPECT_EQ(std::count(last2.begin(), last2.end(), '\n'), 4);  // title, column heads, two transitions
}

// The service numbers requests in order of arrival, and the expected texts name #1, #2 and #3, so
// the three requests must stay in this order with nothing asked before them. The last is a get cut
// to 5 bytes, which the service refuses and records. A rate of 60 appears as slots of 60, 120 and
// 600 s, that is 1, 2 and 10 times the rate.
TEST_F(ServiceTest, HistoriesRecordWhatHappened) {
  (void)ask(*svc, TALLIX_OPC_CLEAR_INTF_COUNTERS, intf_counter_request(3, 0, {kEth1_5}));
  (void)ask(*svc, TALLIX_OPC_SET_PORT_RATE, set_rate_request(60, {kEth1_5, kEth1_1}));
  (void)ask(*svc, TALLIX_OPC_GET_INTF_COUNTERS, cut(kGet, 5));
  const std::string sysev = history(2);
  for (const char* h :
       {"service started: 100 interfaces, 207 VLANs", "cleared counters of 1 interface, first Ethernet1/5",
        "sampling rate 60 s (slots 60/120/600 s) on 2 ports",
        "refused request #3: malformed get-intf-counters (5 bytes)"})
    EXPECT_NE(sysev.find(h), std::string::npos) << h << "\n" << sysev;
  // Selector 1 is the debug history, with a line per request; selector 2 above holds the system
  // events. The 601 bytes out are the 53 before the first record plus one record of 548.
  const std::string debug = history(1);
  EXPECT_NE(debug.find("#1 clear-intf-counters: 45 bytes in, result 0, 601 bytes out"), std::string::npos)
      << debug;
  EXPECT_NE(debug.find("#2 set-port-rate"), std::string::npos);
}

}  // namespace
