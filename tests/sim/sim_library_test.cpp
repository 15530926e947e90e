// The library end to end against the simulated switch, embedded in the test
// process and as the tallix-statsd daemon over the socket transport: every
// client function and command handler, on the same tests.
#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "capture.h"
#include "chassis.h"
#include "library_helpers.h"
#include "raw.h"
#include "switch_fixture.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/partition.h"
#include "tallix_platform/xport_service.h"
#include "tallix_sim/chassis.h"
#include "vlan_requests.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace sim = tallix::sim;
namespace wire = tallix::wire;
namespace r = tallix::wire::rec;
namespace attr = tallix::platform::cli_attr;
using namespace std::chrono_literals;

namespace {

constexpr uint32_t kHandle = SimSwitch::kHandle;
constexpr uint32_t kENOENT = 2, kEINVAL = 22;

// Wall-clock seconds, to compare with the last-cleared time in a record, which is wall-clock time
// too and not the simulated clock.
int64_t now_sec() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

class LibraryTest : public ::testing::TestWithParam<SwitchMode> {
 protected:
  // Partition state is shared by the process, so it is put back first. Ten seconds of simulated
  // traffic then give the counters something to show, which the checks for values above 0 rely on.
  LibraryTest() : sw(GetParam()) {
    p::partition_reset();
    sw.advance(10s);
  }
  // Applies to each test here: a message received but not dropped fails the test that left it
  // behind.
  ~LibraryTest() override { EXPECT_EQ(p::xport_undropped_messages(), 0u); }

  Bytes get_one(uint32_t if_index, uint8_t flag = 0) {
    List l;
    EXPECT_EQ(tallix_get_intf_counters(kHandle, Ranges::one(if_index).get(), l.out(), flag), 0u);
    // Without exactly one record the caller gets a buffer of full length filled with 0xEE, so its
    // reads stay in bounds and a wrong value is easy to recognise in the output.
    return l.p != nullptr && list_count(l.p) == 1 ? list_record(l.p, 0) : Bytes(r::kLen, 0xEE);
  }
  Bytes get_vlan(uint32_t vlan) {
    List l;
    EXPECT_EQ(tallix_get_vlan_counters(kHandle, &vlan, 1, l.out(), 0), 0u);
    return l.p != nullptr ? list_record(l.p, 0) : Bytes(r::kLen, 0xEE);
  }
  const std::vector<uint32_t>& vlans() const { return table.vlans; }

  SimSwitch sw;
  // The expected VLAN table comes from the test's own copy of the default chassis, so it serves
  // for the daemon as well, whose memory the test cannot look into.
  sim::Chassis table = sim::default_chassis();
};

// ---- client functions ------------------------------------------------------

TEST_P(LibraryTest, InterfaceQueryAnswersEveryPortOfTheRangesWithAdvancingCounters) {
  // The second range names nine port-channels of which four exist; ports of a range that are not
  // there get no record.
  Ranges ranges({{eth(1, 1), eth(1, 48)}, {port_channel(1), port_channel(9)}});
  List first, later;
  ASSERT_EQ(tallix_get_intf_counters(kHandle, ranges.get(), first.out(), 0), 0u);
  ASSERT_EQ(list_count(first.p), 48u + 4u);  // port-channels 1, 2, 3 and 7
  sw.advance(1s);
  // The second query goes through the _new function, which must give the same records in the same
  // order as the first.
  ASSERT_EQ(tallix_get_intf_counters_new(kHandle, ranges.get(), later.out(), 0), 0u);
  ASSERT_EQ(list_count(later.p), 52u);
  for (uint32_t i = 0; i < 52; ++i) {
    Bytes a = list_record(first.p, i), b = list_record(later.p, i);
    // Records follow the ranges: 0-47 are the Ethernet ports and 48-51 the port-channels, so i =
    // 51 is port-channel 7.
    const uint32_t want = i < 48 ? eth(1, static_cast<uint16_t>(i + 1))
                                 : port_channel(std::vector<uint16_t>{1, 2, 3, 7}[i - 48]);
    EXPECT_EQ(be32(b, r::kKeyIdOff), want) << i;
    EXPECT_EQ(be32(b, r::kResultOff), 0u) << i;
    EXPECT_GT(slot(b, r::kL3RoutedBytesIn), slot(a, r::kL3RoutedBytesIn)) << i;
    // Slot 0 is a total, the sum of slots 10 and 12, and must hold within any one record.
    EXPECT_EQ(slot(b, 0), slot(b, 10) + slot(b, 12)) << i;
    // the MPLS accessors read the MPLS slots of the same record
    EXPECT_EQ(tallix_get_mpls_bytes_in_counters(later.p, i), slot(b, r::kMplsUcastBytesIn));
    EXPECT_EQ(tallix_get_mpls_pkts_in_counters(later.p, i), slot(b, r::kMplsUcastPacketsIn));
    EXPECT_EQ(tallix_get_mpls_bytes_out_counters(later.p, i), slot(b, r::kMplsUcastBytesOut));
    EXPECT_EQ(tallix_get_mpls_pkts_out_counters(later.p, i), slot(b, r::kMplsUcastPacketsOut));
  }
}

// The single-call functions split into their steps: req sends and fills in sent, rsp waits for the
// answer to it and hands back a buffer the caller must release with tallix_lib_free, and parse
// turns that buffer into a list or a result.
TEST_P(LibraryTest, StepFunctionsRunTheSameExchange) {
  Ranges ranges({{eth(2, 1), eth(2, 3)}});
  XportMessage sent;
  void* reply = nullptr;
  ASSERT_EQ(tallix_get_intf_counters_req(kHandle, ranges.get(), 1, &sent), 0u);
  ASSERT_EQ(tallix_get_intf_counters_rsp(kHandle, &reply, &sent), 0u);
  List l;
  ASSERT_EQ(tallix_get_intf_counters_parse(static_cast<const uint8_t*>(reply), l.out()), 0u);
  tallix_lib_free(reply);
  // Read after the reply was freed, so the list must not point into that buffer.
  ASSERT_EQ(list_count(l.p), 3u);
  EXPECT_EQ(list_record(l.p, 2)[r::kOpaqueOff + TALLIX_OPAQUE_VIEW_OFF], 1);  // flag 1: the SNMP view

  // the parse of a received message
  ASSERT_EQ(tallix_get_intf_counters_req(kHandle, ranges.get(), 0, &sent), 0u);
  XportRecvOptions opts{};
  opts.word[0] = 1;
  opts.word[2] = 50;
  // The token ties the receive to this request. It has to be taken before the next line drops the
  // sent message.
  opts.word[3] = xport_reply_token_get(&sent);
  xport_drop(kHandle, &sent);
  XportMessage msg;
  ASSERT_EQ(xport_recv(kHandle, &msg, &opts), 0);
  List parsed;
  EXPECT_EQ(tallix_parse_intf_stats(&msg, parsed.out()), 0u);
  // The parse leaves the message with the caller, who must drop it; the list is used afterwards
  // and so cannot depend on it.
  xport_drop(kHandle, &msg);
  ASSERT_NE(parsed.p, nullptr);
  EXPECT_EQ(list_count(parsed.p), 3u);

  // Starts at a value the service does not return here, so the first parse must really write it.
  uint32_t result = 99;
  ASSERT_EQ(tallix_clear_intf_counters_req_v2(kHandle, ranges.get(), &sent, 0), 0u);
  ASSERT_EQ(tallix_clear_intf_counters_rsp(kHandle, &reply, &sent), 0u);
  EXPECT_EQ(tallix_clear_intf_counters_parse(static_cast<const uint8_t*>(reply), &result), 0u);
  tallix_lib_free(reply);
  EXPECT_EQ(result, 0u);
  ASSERT_EQ(tallix_clear_all_intf_counters_req(kHandle, &sent), 0u);
  ASSERT_EQ(tallix_clear_all_intf_counters_rsp(kHandle, &reply, &sent), 0u);
  EXPECT_EQ(tallix_clear_all_intf_counters_parse(static_cast<const uint8_t*>(reply), &result), 0u);
  tallix_lib_free(reply);
  EXPECT_EQ(result, 0u);
  ASSERT_EQ(tallix_set_port_rate_req(kHandle, ranges.get(), 20, &sent), 0u);
  ASSERT_EQ(tallix_set_port_rate_rsp(kHandle, &reply, &sent), 0u);
  EXPECT_EQ(tallix_set_port_rate_parse(static_cast<const uint32_t*>(reply), &result), 0u);
  tallix_lib_free(reply);
  EXPECT_EQ(result, 0u);
  // The result alone says that the request was accepted; this read shows that the rate reached a
  // port in the middle of the range.
  EXPECT_EQ(be32(get_one(eth(2, 2)), r::sample_rate_off(0)), 20u);
}

TEST_P(LibraryTest, ClearThenGetShowsZerosAndALastClearedTime) {
  // Taken before the clear, so that the time in the record can be bracketed between this and a
  // reading after it.
  const int64_t before = now_sec();
  EXPECT_EQ(tallix_clear_intf_counters_v2(kHandle, Ranges::one(eth(1, 5)).get(), 0), 0u);
  EXPECT_EQ(tallix_clear_intf_counters(kHandle, Ranges::one(port_channel(7)).get()), 0u);
  for (uint32_t ifx : {eth(1, 5), port_channel(7)}) {
    // No time is advanced between the clear and this read, which is why the 32 slots can be
    // expected to be exactly 0.
    Bytes rec = get_one(ifx);
    for (size_t s = 0; s < 32; ++s)
      EXPECT_EQ(slot(rec, s), 0u) << std::hex << ifx << " slot " << std::dec << s;
    // The field is 32 bits wide; it is read as a signed number and then widened for the
    // comparison.
    const int64_t sec = static_cast<int32_t>(be32(rec, r::kLastClearedSecOff));
    EXPECT_GE(sec, before);
    EXPECT_LE(sec, now_sec());
    EXPECT_LE(be32(rec, r::kLastClearedNsecOff), r::kMaxNsec);
    EXPECT_GT(slot(get_one(ifx, 1), 0), 0u);  // SNMP counters do not go back
  }
  // The neighbouring port was not named, so it must have kept its counts.
  EXPECT_GT(slot(get_one(eth(1, 6)), 0), 0u);
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), 0u);
  EXPECT_EQ(slot(get_one(eth(2, 48)), 0), 0u);
  // The clock has to move before a cleared port can show traffic again.
  sw.advance(1s);
  EXPECT_GT(slot(get_one(eth(2, 48)), 0), 0u);
}

TEST_P(LibraryTest, PortRateDrivesTheSamplingSlotsAndBadRatesAreTheServicesError) {
  Ranges ranges({{eth(1, 1), eth(1, 4)}});
  EXPECT_EQ(tallix_set_port_rate(kHandle, ranges.get(), 15), 0u);
  Bytes rec = get_one(eth(1, 3));
  // One rate sets three sampling slots, at 1, 2 and 10 times its value: 15, 30 and 150 s.
  EXPECT_EQ(be32(rec, r::sample_rate_off(0)), 15u);
  EXPECT_EQ(be32(rec, r::sample_rate_off(1)), 30u);
  EXPECT_EQ(be32(rec, r::sample_rate_off(2)), 150u);
  // The library does not stop the bad rate itself but passes on the service's EINVAL, and the rate
  // set before stays in force.
  EXPECT_EQ(tallix_set_port_rate(kHandle, ranges.get(), 4000), kEINVAL);
  EXPECT_EQ(be32(get_one(eth(1, 3)), r::sample_rate_off(0)), 15u);
}

TEST_P(LibraryTest, VlanQueriesAndAGetNextWalkOverTheWholeTable) {
  const uint32_t ids[] = {1, 10, 4094, 50};
  List l;
  ASSERT_EQ(tallix_get_vlan_counters(kHandle, ids, 4, l.out(), 0), 0u);
  ASSERT_EQ(list_count(l.p), 4u);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(be32(list_record(l.p, i), r::kKeyIdOff), ids[i]);
    // VLAN 50 is not configured. Unlike a missing port in a range it still gets a record, in its
    // place, with ENOENT as the result.
    EXPECT_EQ(be32(list_record(l.p, i), r::kResultOff), i == 3 ? kENOENT : 0u);
  }
  EXPECT_GT(slot(list_record(l.p, 0), r::kL2UcastOctets), 0u);
  std::vector<uint32_t> walked;
  // Each step asks for the first VLAN after id. 0 lies below the lowest VLAN, so the walk begins
  // with VLAN 1, and the step after 4094 fails and ends the loop.
  uint32_t id = 0;
  for (;;) {
    List step;
    if (tallix_get_next_vlan_counters(kHandle, id, step.out(), 0) != 0) break;
    ASSERT_EQ(list_count(step.p), 1u);
    id = be32(list_record(step.p, 0), r::kKeyIdOff);
    walked.push_back(id);
    // Ends the test if id stops advancing; there are at most 4094 VLANs, so a proper walk cannot
    // get this far.
    ASSERT_LE(walked.size(), 5000u);
  }
  EXPECT_EQ(walked, vlans());
}

// ---- command handlers --------------------------------------------------------

TEST_P(LibraryTest, ShowInterfaceCountersPrintsBothViews) {
  p::CliCommand cmd(kHandle);
  // The show command reads its interface from the same attribute as the clear command.
  cmd.arg_u32(attr::kClearInterface, eth(1, 5));
  int rc = -1;
  const std::string out = stdout_of([&] { rc = show_intf_counters(cmd.ctx()); });
  EXPECT_EQ(rc, 0);
  // The plain and the SNMP index lines show that both views were fetched. Nothing has been cleared
  // in this test, hence "never".
  for (const char* h :
       {"Getting counters for interface 0x1a010005\n", " Entries returned 1\n", "if_index: 0x1a010005\n",
        "if_index SNMP: 0x1a010005\n", "Counters last cleared Timestamp :never \n",
        "Valid bits                      :0xeffffffff \n"})
    EXPECT_NE(out.find(h), std::string::npos) << h << "\n" << out;
}

TEST_P(LibraryTest, ClearAndRateCommandsActOnTheSwitch) {
  {
    p::CliCommand cmd(kHandle);
    cmd.arg_u32(attr::kClearInterface, eth(2, 7));
    int rc = -1;
    stdout_of([&] { rc = clear_intf_counters(cmd.ctx()); });
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(slot(get_one(eth(2, 7)), 0), 0u);
  // Shows that the clear kept to one port, and that this port still has counts for the clear of
  // all interfaces below to remove.
  EXPECT_GT(slot(get_one(eth(2, 8)), 0), 0u);
  {
    p::CliCommand cmd(kHandle);
    cmd.keyword(attr::kClearAllInterfaces);
    int rc = -1;
    stdout_of([&] { rc = clear_intf_counters(cmd.ctx()); });
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(slot(get_one(eth(2, 8)), 0), 0u);
  {
    p::CliCommand cmd(kHandle);
    cmd.arg_u32(attr::kRateInterface, eth(1, 9)).arg_u32(attr::kRate, 120);
    int rc = -1;
    stdout_of([&] { rc = set_tallix_port_rate(cmd.ctx()); });
    EXPECT_EQ(rc, 0);
  }
  // Slot 2 samples at ten times the rate: 120 becomes 1200 s.
  EXPECT_EQ(be32(get_one(eth(1, 9)), r::sample_rate_off(2)), 1200u);
}

TEST_P(LibraryTest, ShowVlanWalkVisitsEveryVlanInOrder) {
  p::CliCommand cmd(kHandle);
  cmd.set_sink([](std::string_view) {});
  int rc = -1;
  // The VLAN text goes to the command's own output, which the sink takes, so nothing may appear on
  // stdout.
  EXPECT_EQ(stdout_of([&] { rc = show_vlan_counters(cmd.ctx()); }), "");
  EXPECT_EQ(static_cast<uint32_t>(rc), TALLIX_E_NO_MORE);  // the walk ends on walk_status
  EXPECT_EQ(printed_vlan_ids(cmd.flushed_text()), vlans());
  EXPECT_NE(cmd.flushed_text().find("L3 Routed Octets In                 :"), std::string::npos);
}

TEST_P(LibraryTest, ShowVlanBulkPrintsKnownVlansAndNamesUnknownOnes) {
  p::CliCommand cmd(kHandle);
  // Seven ids, of which only VLAN 5 is not configured. It is named on stdout, the other six are
  // printed in the command's output, and the handler still returns 0.
  cmd.vlan_ranges(attr::kVlanRangeList, {{1, 1}, {5, 5}, {4090, 4094}});
  cmd.set_sink([](std::string_view) {});
  int rc = -1;
  EXPECT_EQ(stdout_of([&] { rc = show_vlan_counters(cmd.ctx()); }),
            "VLAN 5 not found in current VLAN database\n");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(printed_vlan_ids(cmd.flushed_text()), (std::vector<uint32_t>{1, 4090, 4091, 4092, 4093, 4094}));
}

TEST_P(LibraryTest, ClearVlanCommandClearsTheListedVlansOrAll) {
  {
    p::CliCommand cmd(kHandle);
    cmd.vlan_ranges(attr::kVlanRangeList, {{10, 11}, {21, 99}});  // 21-99 are not configured
    int rc = -1;
    EXPECT_EQ(stdout_of([&] { rc = tallix_clear_vlan(cmd.ctx()); }), "");
    EXPECT_EQ(rc, 0);
  }
  EXPECT_EQ(slot(get_vlan(10), r::kL2UcastOctets), 0u);
  EXPECT_NE(be32(get_vlan(11), r::kLastClearedSecOff), 0u);
  // VLAN 12 is configured but lies outside both ranges, so it must have kept its counts.
  EXPECT_GT(slot(get_vlan(12), r::kL2UcastOctets), 0u);
  {
    p::CliCommand cmd(kHandle);
    // A request of ids none of which is configured clears nothing and is no error.
    cmd.vlan_ranges(attr::kVlanRangeList, {{30, 40}});
    int rc = -1;
    EXPECT_EQ(stdout_of([&] { rc = tallix_clear_vlan(cmd.ctx()); }), "");
    EXPECT_EQ(rc, 0);
  }
  {
    // Every VLAN id: batches that fall between configured VLANs do not stop the clear.
    p::CliCommand cmd(kHandle);
    cmd.vlan_ranges(attr::kVlanRangeList, {{1, 4094}});
    int rc = -1;
    EXPECT_EQ(stdout_of([&] { rc = tallix_clear_vlan(cmd.ctx()); }), "");
    EXPECT_EQ(rc, 0);
    // VLAN 4000 was untouched until now and lies far behind a long run of unconfigured ids, so a
    // zero here shows that the clear went on past them.
    EXPECT_EQ(slot(get_vlan(4000), r::kL2UcastOctets), 0u);
  }
  {
    p::CliCommand cmd(kHandle);
    int rc = -1;
    stdout_of([&] { rc = tallix_clear_vlan(cmd.ctx()); });
    EXPECT_EQ(rc, 0);
  }
  for (uint32_t v : {1u, 150u, 4094u}) EXPECT_EQ(slot(get_vlan(v), r::kL2UcastOctets), 0u) << v;
}

TEST_P(LibraryTest, DiagnosticsCommandsShowTheServicesState) {
  // Gives the dumps a value to look for: 40 s for the port, 400 s in slot 2, and an entry in both
  // histories.
  EXPECT_EQ(tallix_set_port_rate(kHandle, Ranges::one(eth(1, 2)).get(), 40), 0u);
  // cmd_word chooses the variant of a handler, and for the histories it is the service id. With
  // word 4 the id decides as well: tallix_cli_debug_show_all shows one port when it is given and
  // the table when it is not.
  struct Case {
    const char* what;
    int (*handler)(CliContext*);
    uint32_t cmd_word;
    bool with_id;
    std::vector<const char*> has;
  } cases[] = {
      {"memstats",
       tallix_cli_show_memstats,
       0,
       false,
       {"Memory statistics of the statistics service", "vlan counters"}},
      {"fsm log", tallix_cli_show_fsmlog, 2, false, {"Request state machine log", "SERVED->REPLIED"}},
      {"fsm log, last 1", tallix_cli_show_fsmlog, 2, true, {"last 1 of"}},
      {"debug summary",
       tallix_cli_debug_show_all,
       2,
       false,
       {"Statistics service state", "0x7809 set-port-rate"}},
      {"debug all", tallix_cli_debug_show_all, 3, false, {"Ethernet2/48", "Vlan4094", "slot 2 (400 s)"}},
      {"debug by id", tallix_cli_debug_show_all, 4, true, {"rate 40 s"}},
      {"debug table", tallix_cli_debug_show_all, 4, false, {"port-channel3", "vlan 4000-4094"}},
      {"system events",
       tallix_qorth_show_hist_sysev,
       399,
       false,
       {"System events:", "service started", "sampling rate 40 s"}},
      {"debug events",
       tallix_qorth_show_hist_debug,
       399,
       false,
       {"Debug events:", "set-port-rate: 52 bytes in, result 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    p::CliCommand cmd(kHandle, c.cmd_word);
    // The same attribute carries a count for the log, where 1 asks for the last entry, and an
    // interface index for the dump by id.
    if (c.with_id) cmd.arg_u32(attr::kDumpId, std::string(c.what) == "fsm log, last 1" ? 1 : eth(1, 2));
    cmd.set_sink([](std::string_view) {});
    int rc = -1;
    const std::string printed = stdout_of([&] { rc = c.handler(cmd.ctx()); });
    EXPECT_EQ(rc, 0);
    // The two outputs are joined, so a case need not say whether its handler writes to the command
    // or to stdout.
    const std::string text = cmd.flushed_text() + printed;
    for (const char* h : c.has)
      EXPECT_NE(text.find(h), std::string::npos) << h << "\n" << text.substr(0, 2000);
  }
}

TEST_P(LibraryTest, FaultSwitchReachesTheLibraryAsTheServicesAnswer) {
  // The fields are the kind of fault, its value, how many requests it hits and the opcode it
  // applies to. What the value means depends on the kind: a result code here, a reply length for
  // kShortReply, milliseconds for kDelay.
  sw.set_fault({sim::FaultKind::kErrorCode, 0x40B10001, 1, TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS});
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), 0x40B10001u);
  sw.set_fault({sim::FaultKind::kErrorCode, EBUSY, 1, TALLIX_OPC_SET_PORT_RATE});
  EXPECT_EQ(tallix_set_port_rate(kHandle, Ranges::one(eth(1, 1)).get(), 5), static_cast<uint32_t>(EBUSY));
  // A whole reply for one port is 601 bytes, so 100 end inside the first record and the library
  // has to report an error.
  sw.set_fault({sim::FaultKind::kShortReply, 100, 1, TALLIX_OPC_GET_INTF_COUNTERS});
  List l;
  EXPECT_NE(tallix_get_intf_counters(kHandle, Ranges::one(eth(1, 1)).get(), l.out(), 0), 0u);
  // Shortens the library's waits, so that giving up on the reply that never comes takes little
  // time.
  p::xport_set_wait_unit(std::chrono::milliseconds(1));
  sw.set_fault({sim::FaultKind::kNoReply, 0, 1, TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS});
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), TALLIX_E_FAILED);
  EXPECT_EQ(tallix_clear_all_intf_counters(kHandle), 0u);  // the fault is used up
}

// Runs each test of the suite twice, with the switch embedded and as a daemon; the name of the
// mode becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Switch, LibraryTest, ::testing::Values(SwitchMode::kEmbedded, SwitchMode::kDaemon),
                         [](const auto& info) {
                           return info.param == SwitchMode::kEmbedded ? "Embedded" : "Daemon";
                         });

}  // namespace
