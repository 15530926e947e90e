// The port manager of the simulated switch: admin states and links changed
// by control requests, the operational state that follows (port-channels
// from their members), traffic that stops while a port is down, the
// states in the port directory and the platform's C list, the chassis
// file's initial states; and the traffic's shape over time.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <fstream>
#include <string>

#include "intf_requests.h"
#include "raw.h"
#include "statsd_process.h"
#include "switch_fixture.h"
#include "tallix_platform/ifidx.h"
#include "tallix_platform/port_directory.h"
#include "tallix_platform/ports.h"
#include "tallix_platform/xport_service.h"
#include "tallix_platform/xport_socket.h"
#include "tallix_sim/control.h"
#include "tallix_sim/embedded.h"
#include "wire/control_messages.h"
#include "wire/messages.h"

using namespace tallix::test;
namespace p = tallix::platform;
namespace sim = tallix::sim;
namespace r = tallix::wire::rec;
using namespace std::chrono_literals;

namespace {

// The fixture's tests start a switch in the test process with a manual clock, change its ports
// through platform calls or raw control requests, and read back states and counters. Time moves
// when a test advances it, so counts before, during and after an outage can be compared exactly. A
// derived fixture starts the switch from a chassis file instead. The traffic tests use a service
// directly, or a daemon process over a socket. The transport belongs to the whole process, so the
// fixture resets it around the switch's life and the daemon test goes back to the in-process one.
constexpr uint32_t kHandle = 4;
// An Ethernet index holds the slot above the low 16 bits and the port in them: 0x1A010028 is slot
// 1, port 0x28 = 40. A port-channel's is 0x22000000 plus its number.
constexpr uint32_t kE1_1 = 0x1A010001, kE1_2 = 0x1A010002, kE1_5 = 0x1A010005, kE1_6 = 0x1A010006,
                   kE1_40 = 0x1A010028, kE2_1 = 0x1A020001, kE2_2 = 0x1A020002, kE2_40 = 0x1A020028,
                   kPo3 = 0x22000003, kPo7 = 0x22000007;
// The settings as numbers, so that the same constants serve the platform call, by a cast in set(),
// and the words of a raw request.
constexpr uint32_t kAdmin = 1, kLink = 2;

class PortStateTest : public ::testing::Test {
 protected:
  // With the manual clock no traffic is counted between two reads unless advance() runs, which is
  // what lets tests compare counters with EXPECT_EQ.
  explicit PortStateTest(const std::string& chassis = "") {
    p::xport_reset();
    sim::SimConfig c;
    c.manual_clock = true;
    c.chassis_file = chassis;
    sw = sim::EmbeddedSwitch::start(c);
  }
  ~PortStateTest() override {
    sw.reset();
    p::xport_reset();
  }
  // Returns the states the change answered with, one for each different port. Pass the expected
  // errno as want when the change should be refused; do not index the result then.
  std::vector<p::PortState> set(uint32_t what, bool up, std::vector<uint32_t> ports, int want = 0) {
    std::vector<p::PortState> after;
    EXPECT_EQ(p::set_port_states(static_cast<p::PortChange>(what), up, ports, &after), want);
    return after;
  }
  // Fetches the states afresh, so it shows what the switch holds now and not what a change
  // answered.
  p::PortState state_of(uint32_t if_index) {
    std::vector<p::PortState> all;
    EXPECT_EQ(p::fetch_port_states(&all), 0);
    for (const auto& st : all)
      if (st.if_index == if_index) return st;
    ADD_FAILURE() << "no state for " << std::hex << if_index;
    return {};
  }
  // The switch keeps two views: with snmp false the counts start at the port's last clear, with
  // snmp true a clear does not touch them. The result is dereferenced unchecked, so the port must
  // exist in the chassis.
  std::array<uint64_t, 32> counters(uint32_t if_index, bool snmp = false) {
    return *sw->service().intf_counters(if_index, snmp);
  }
  // Goes through the wire request, not the service, and reads the first average of the first
  // record. One port is asked for, so record 0 is its record.
  uint64_t avg_l3_bytes_in(uint32_t if_index) {
    Bytes reply;
    EXPECT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 0, {if_index}), &reply),
              0);
    return be64(reply, tallix::wire::reply::record_off(0) + r::avg_off(r::kAvgL3BytesInOff, 0));
  }
  std::unique_ptr<sim::EmbeddedSwitch> sw;
};

TEST_F(PortStateTest, AShutdownPortStopsCountingUntilItIsEnabledAgain) {
  sw->advance(10s);
  // Taken after ten seconds of traffic, as the level the average must fall from during the outage.
  const uint64_t avg_up = avg_l3_bytes_in(kE1_5);
  auto after = set(kAdmin, false, {kE1_5});
  ASSERT_EQ(after.size(), 1u);
  EXPECT_FALSE(after[0].admin_up);
  EXPECT_FALSE(after[0].oper_up);
  EXPECT_TRUE(after[0].connected);
  EXPECT_TRUE(after[0].changed);
  EXPECT_EQ(after[0].oper_changes, 1u);
  // The time of the change on the switch's own clock: ten seconds were advanced before it.
  EXPECT_EQ(after[0].last_change_ns, 10'000'000'000u);
  const auto op = counters(kE1_5), snmp = counters(kE1_5, true);
  sw->advance(60s);
  EXPECT_EQ(counters(kE1_5), op);
  EXPECT_EQ(counters(kE1_5, true), snmp);
  EXPECT_LT(avg_l3_bytes_in(kE1_5), avg_up / 2) << "averages decay while the port is down";
  EXPECT_GT(counters(kE1_1)[r::kL3RoutedBytesIn], 0u) << "other ports go on";
  // Shutting down again changes nothing.
  after = set(kAdmin, false, {kE1_5});
  // A repeated shutdown is answered with success, but reports no change and adds nothing to
  // oper_changes.
  EXPECT_FALSE(after[0].changed);
  EXPECT_EQ(after[0].oper_changes, 1u);
  after = set(kAdmin, true, {kE1_5});
  EXPECT_TRUE(after[0].oper_up);
  EXPECT_EQ(after[0].oper_changes, 2u);
  // 10 s before the shutdown and 60 s down make 70 s. The repeated shutdown in between did not
  // count as a change.
  EXPECT_EQ(after[0].last_change_ns, 70'000'000'000u);
  sw->advance(1s);
  const auto resumed = counters(kE1_5);
  EXPECT_GT(resumed[r::kL3RoutedBytesIn], op[r::kL3RoutedBytesIn]);
  // The traffic goes on at its rate: one second's worth, not the minute it was down.
  const auto later = (sw->advance(1s), counters(kE1_5));
  EXPECT_EQ(resumed[r::kL3RoutedPacketsIn] - op[r::kL3RoutedPacketsIn],
            later[r::kL3RoutedPacketsIn] - resumed[r::kL3RoutedPacketsIn]);
}

TEST_F(PortStateTest, AnUnpluggedLinkIsOperationallyDownWithItsAdminStateUp) {
  auto after = set(kLink, false, {kE1_6});
  EXPECT_TRUE(after[0].admin_up);
  EXPECT_FALSE(after[0].connected);
  EXPECT_FALSE(after[0].oper_up);
  // Shut down and plugged in again: still down until enabled. Each request
  // changed the port, though its operational state stayed down.
  after = set(kAdmin, false, {kE1_6});
  EXPECT_TRUE(after[0].changed);
  after = set(kLink, true, {kE1_6});
  EXPECT_TRUE(after[0].changed);
  EXPECT_FALSE(after[0].oper_up);
  // oper_changes counts moves of the operational state, not requests: unplugging took the port
  // down (1), the shutdown and the plugging in left it down, and enabling it brings it up (2).
  EXPECT_EQ(after[0].oper_changes, 1u);
  after = set(kAdmin, true, {kE1_6});
  EXPECT_TRUE(after[0].oper_up);
  EXPECT_EQ(after[0].oper_changes, 2u);
}

TEST_F(PortStateTest, RefusedChangesChangeNothing) {
  std::string why;
  std::vector<p::PortState> after;
  // One unknown port refuses the whole list. Ethernet1/5 is named first and is valid, yet must
  // stay up, so nothing may be applied before the list is checked.
  EXPECT_EQ(p::set_port_states(p::PortChange::kAdmin, false, {kE1_5, 0x1A090001}, &after, &why), ENOENT);
  EXPECT_EQ(why, "no interface 0x1a090001");
  EXPECT_TRUE(state_of(kE1_5).oper_up);
  EXPECT_EQ(p::set_port_states(p::PortChange::kLink, false, {kPo7}, &after, &why), EINVAL);
  EXPECT_EQ(why, "port-channel7 has no link of its own (its members' links are its link)");
  EXPECT_EQ(p::set_port_states(p::PortChange::kAdmin, false, {}, &after, &why), EINVAL);
  // Malformed: a bad setting, a value past 1, no ports.
  for (const auto& words : std::vector<std::vector<uint32_t>>{
           {6, 3, 0, 1, kE1_5}, {6, 1, 2, 1, kE1_5}, {6, 1, 0, 0}, {6, 1, 0, 2, kE1_5}}) {
    Bytes req(words.size() * 4);
    for (size_t k = 0; k < words.size(); ++k) tallix::wire::store_u32(req.data() + 4 * k, words[k]);
    Bytes reply;
    // The exchange itself succeeds. The refusal is the status inside the reply, 22 (EINVAL).
    ASSERT_EQ(exchange(kHandle, tallix::wire::control::kOpcode, req, &reply), 0);
    uint32_t status = 0;
    reply_text(reply, &status);
    EXPECT_EQ(status, 22u) << words[1] << " " << words[2] << " " << words[3];
  }
  // Checked after the loop because several of these requests would have shut the port down had
  // they been taken.
  EXPECT_TRUE(state_of(kE1_5).oper_up);
}

TEST_F(PortStateTest, AChangeAnswersEachPortOnceInTheOrderFirstNamed) {
  // Five names for two ports. Ethernet1/6 comes first in the answer although its index is the
  // higher one, so the order is that of the request and not of the table.
  const auto after = set(kAdmin, false, {kE1_6, kE1_5, kE1_6, kE1_6, kE1_5});
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].if_index, kE1_6);
  EXPECT_EQ(after[1].if_index, kE1_5);
  EXPECT_TRUE(after[0].changed && after[1].changed);
  EXPECT_EQ(after[0].oper_changes, 1u) << "a port named again changes once";
  // The longest list a change takes (the whole chassis), one port all
  // through: a reply of one entry.
  namespace sp = tallix::wire::control::set_ports;
  // The offset of the entry just past the last one is the length of the header and all entries
  // together.
  Bytes req(sp::entry_off(p::kPortSetMax));
  tallix::wire::store_u32(req.data(), tallix::wire::control::kSetPorts);
  tallix::wire::store_u32(req.data() + sp::kWhatOff, kAdmin);
  tallix::wire::store_u32(req.data() + sp::kUpOff, 1);
  tallix::wire::store_u32(req.data() + sp::kCountOff, static_cast<uint32_t>(p::kPortSetMax));
  for (size_t k = 0; k < p::kPortSetMax; ++k) tallix::wire::store_u32(req.data() + sp::entry_off(k), kE1_5);
  Bytes reply;
  ASSERT_EQ(exchange(kHandle, tallix::wire::control::kOpcode, req, &reply), 0);
  // Starts at 1, so that the 0 expected below must have come from the reply.
  uint32_t status = 1;
  EXPECT_EQ(reply_text(reply, &status).size(), p::kPortStateEntryLen);
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(state_of(kE1_5).oper_up);
}

TEST_F(PortStateTest, APortChannelCountsItsUpMembersAndIsUpWhileAnyIs) {
  sw->advance(5s);
  // Adds up the members' counters slot by slot, as the expected value for their port-channel.
  auto sum_of = [&](std::vector<uint32_t> members, bool snmp) {
    std::array<uint64_t, 32> sum{};
    for (uint32_t m : members) {
      const auto c = counters(m, snmp);
      for (size_t k = 0; k < sum.size(); ++k) sum[k] += c[k];
    }
    return sum;
  };
  const std::vector<uint32_t> po3 = {kE1_1, kE1_2, kE2_1, kE2_2};
  EXPECT_EQ(counters(kPo3, true), sum_of(po3, true));
  EXPECT_EQ(counters(kPo3), sum_of(po3, false));
  // Cleared on its own, the port-channel counts from its clear.
  Bytes reply;
  ASSERT_EQ(exchange(kHandle, TALLIX_OPC_CLEAR_INTF_COUNTERS,
                     intf_counter_request(TALLIX_REQ_CLEAR, 0, {kPo3}), &reply),
            0);
  // The clock has not moved since the clear, so this sum is the port-channel's total at the clear.
  // The SNMP view is used because its counts go on through a clear.
  const auto at_clear = sum_of(po3, true);
  sw->advance(3s);
  const auto now = sum_of(po3, true), po = counters(kPo3);
  // For example, if the members stood at 500 at the clear and are at 800 now, the port-channel
  // shows 300, while its SNMP view still shows 800.
  for (size_t k = 0; k < 32; ++k) EXPECT_EQ(po[k], now[k] - at_clear[k]) << "slot " << k;
  EXPECT_EQ(counters(kPo3, true), now);

  set(kLink, false, {kE1_40});
  EXPECT_TRUE(state_of(kPo7).oper_up) << "one member is still up";
  auto after = set(kAdmin, false, {kE2_40});
  EXPECT_FALSE(state_of(kPo7).oper_up);
  // Losing the first member did not count as a change of the port-channel; losing the second did.
  EXPECT_EQ(state_of(kPo7).oper_changes, 1u);
  const auto stopped = counters(kPo7, true);
  sw->advance(10s);
  EXPECT_EQ(counters(kPo7, true), stopped);
  set(kLink, true, {kE1_40});
  EXPECT_TRUE(state_of(kPo7).oper_up);
  EXPECT_EQ(state_of(kPo7).oper_changes, 2u);
  const auto member_before = counters(kE1_40, true);
  sw->advance(1s);
  const auto one_up = counters(kPo7, true);
  // Compares growth over the same second: Ethernet2/40 is still shut down and must add nothing.
  EXPECT_EQ(one_up[r::kL3RoutedBytesIn] - stopped[r::kL3RoutedBytesIn],
            counters(kE1_40, true)[r::kL3RoutedBytesIn] - member_before[r::kL3RoutedBytesIn])
      << "only the member that is up counts";
  // A member that is down still has its earlier counts in the total, so a port-channel's counters
  // do not drop when a member is lost.
  EXPECT_EQ(one_up, sum_of({kE1_40, kE2_40}, true));

  // Shutting the port-channel down takes its members down with it.
  set(kAdmin, false, {kPo3});
  // A member's own admin state stays up while its port-channel is shut down. That is why enabling
  // the port-channel alone brings the members back.
  for (uint32_t m : po3) {
    EXPECT_FALSE(state_of(m).oper_up) << std::hex << m;
    EXPECT_TRUE(state_of(m).admin_up);
  }
  set(kAdmin, true, {kPo3});
  for (uint32_t m : po3) EXPECT_TRUE(state_of(m).oper_up) << std::hex << m;
}

TEST_F(PortStateTest, TheDirectoryAndTheCPortListCarryTheStates) {
  sw->advance(2s);
  set(kLink, false, {kE1_6});
  // The directory: ports, then states.
  Bytes reply;
  // The request is a single big-endian word with no body.
  ASSERT_EQ(exchange(kHandle, tallix::wire::control::kOpcode, Bytes{0, 0, 0, 5}, &reply), 0);
  std::vector<p::PortInfo> ports;
  std::vector<p::PortState> states;
  ASSERT_TRUE(p::decode_port_directory(reply.data(), reply.size(), &ports, &states));
  ASSERT_EQ(ports.size(), 100u);
  ASSERT_EQ(states.size(), 100u);
  EXPECT_EQ(states[5].if_index, kE1_6);
  EXPECT_FALSE(states[5].oper_up);
  // A reader that knows no states (the entries alone) reads the same ports.
  std::vector<p::PortInfo> plain;
  // The states come after the port entries, so the same reply can be read without asking for them.
  ASSERT_TRUE(p::decode_port_directory(reply.data(), reply.size(), &plain));
  EXPECT_EQ(plain.size(), 100u);

  size_t count = 0;
  // A null array with no room is a way to ask for the count. A null array with room for two is an
  // error, as checked below.
  ASSERT_EQ(ifidx_port_states(nullptr, 0, sizeof(IfidxPortState), &count), 0u);
  EXPECT_EQ(count, 100u);
  // A larger struct of a later header: strided, the rest untouched.
  struct Later {
    IfidxPortState st;
    uint64_t more;
  };
  // The mark in more must survive the call, which shows that the switch's data is written at the
  // caller's stride and stays within the known struct.
  std::vector<Later> later(count, Later{{}, 0xABCDu});
  ASSERT_EQ(ifidx_port_states(&later[0].st, later.size(), sizeof(Later), &count), 0u);
  EXPECT_EQ(later[5].st.if_index, kE1_6);
  EXPECT_EQ(later[5].st.oper_up, 0);
  EXPECT_EQ(later[5].st.admin_up, 1);
  EXPECT_EQ(later[5].st.link_connected, 0);
  EXPECT_EQ(later[5].st.oper_changes, 1u);
  // The link was pulled two seconds into the switch's clock. The field after it is real time since
  // 1970, so it can only be checked against a lower bound.
  EXPECT_EQ(later[5].st.last_change_ns, 2'000'000'000u);
  EXPECT_GT(later[5].st.last_change_unix_ns, 1'700'000'000'000'000'000);
  EXPECT_EQ(later[4].st.oper_up, 1);
  EXPECT_EQ(later[4].st.oper_changes, 0u);
  EXPECT_EQ(later[5].more, 0xABCDu);
  IfidxPortState few[2];
  EXPECT_EQ(ifidx_port_states(few, 2, sizeof few[0], &count), 0u);
  // A short array is no error: it takes the first two ports, and the count still tells how many
  // there are.
  EXPECT_EQ(count, 100u);
  EXPECT_EQ(few[1].if_index, kE1_2);
  // An entry size of 16 bytes cannot hold the struct, so the call is refused before it could write
  // entries over each other.
  EXPECT_EQ(ifidx_port_states(few, 2, 16, &count), 0x40A00002u);
  EXPECT_EQ(ifidx_port_states(nullptr, 2, sizeof few[0], &count), 0x40A00002u);
  EXPECT_EQ(ifidx_port_states(few, 2, sizeof few[0], nullptr), 0x40A00002u);
  sw.reset();
  EXPECT_EQ(ifidx_port_states(few, 2, sizeof few[0], &count), static_cast<uint32_t>(ECONNREFUSED));
}

TEST_F(PortStateTest, TheCPortListChangesPortsAndLearnsTheChassis) {
  // Strided answers of a later header's larger struct, in the order asked.
  struct Later {
    IfidxPortState st;
    uint64_t more;
  };
  const uint32_t asked[] = {kE1_6, kE1_5};
  std::array<Later, 3> after{};
  // Marks the entries so that a write past the known struct would show.
  for (Later& l : after) l.more = 0xABCDu;
  char why[64] = "stale";
  size_t count = 9;
  ASSERT_EQ(
      ifidx_port_set(IFIDX_SET_ADMIN, 0, asked, 2, &after[0].st, sizeof(Later), &count, why, sizeof why), 0u);
  EXPECT_STREQ(why, "");
  // In the order named.
  ASSERT_EQ(count, 2u);
  EXPECT_EQ(after[0].st.if_index, kE1_6);
  EXPECT_EQ(after[1].st.if_index, kE1_5);
  for (size_t k = 0; k < count; ++k) {
    const Later& l = after[k];
    EXPECT_EQ(l.st.admin_up, 0);
    EXPECT_EQ(l.st.oper_up, 0);
    EXPECT_EQ(l.st.link_connected, 1);
    EXPECT_EQ(l.st.changed, 1);
    EXPECT_EQ(l.more, 0xABCDu);
  }
  // Again: nothing changes; the states as asked list them unchanged.
  ASSERT_EQ(ifidx_port_set(IFIDX_SET_ADMIN, 0, asked, 1, &after[0].st, sizeof(Later), nullptr, nullptr, 0),
            0u);
  // The port was shut down already, so the request succeeds without a change. The count and the
  // reason may be left out, as null here.
  EXPECT_EQ(after[0].st.changed, 0);
  // The states alone never say changed.
  std::vector<IfidxPortState> all(100);
  ASSERT_EQ(ifidx_port_states(all.data(), all.size(), sizeof all[0], &count), 0u);
  EXPECT_EQ(all[5].admin_up, 0);
  EXPECT_EQ(all[5].changed, 0);
  // Refusals: the switch's reason, cut to the room given; bad arguments.
  const uint32_t po7 = kPo7, unknown = 0x1A090001;
  char small[8];
  EXPECT_EQ(ifidx_port_set(IFIDX_SET_LINK, 0, &po7, 1, nullptr, 0, nullptr, small, sizeof small),
            uint32_t{EINVAL});
  // Eight bytes hold seven characters and the terminator; a cut reason is still a proper C string.
  EXPECT_STREQ(small, "port-ch");
  EXPECT_EQ(ifidx_port_set(IFIDX_SET_LINK, 1, &unknown, 1, nullptr, 0, nullptr, why, sizeof why),
            uint32_t{ENOENT});
  EXPECT_STREQ(why, "no interface 0x1a090001");
  struct Case {
    uint32_t what;
    const uint32_t* ports;
    size_t n;
    size_t state_size;
  };
  // The array asked has two entries, so the count of 16001 must be refused before the ports are
  // read, or the call would run past its end.
  for (const Case& c : {Case{3, asked, 1, sizeof(IfidxPortState)}, Case{IFIDX_SET_ADMIN, nullptr, 1, 32},
                        Case{IFIDX_SET_ADMIN, asked, 0, 32}, Case{IFIDX_SET_ADMIN, asked, 16001, 32},
                        Case{IFIDX_SET_ADMIN, asked, 1, 16}})
    EXPECT_EQ(ifidx_port_set(c.what, 1, c.ports, c.n, &after[0].st, c.state_size, &count, why, sizeof why),
              0x40A00002u)
        << c.what << " " << c.n << " " << c.state_size;
  // The refused calls all asked for up, and this port was shut down earlier, so one that had been
  // applied would show here.
  EXPECT_EQ(state_of(kE1_6).admin_up, false);

  // Learning the chassis replaces whatever table the process had.
  p::ifidx_set_ports({{kE1_1, p::kIfTypeEthernet, "Ethernet1/1", 10'000'000'000u}});
  // The table is cut to one port first, so the 100 found after learning must have come from the
  // switch.
  ASSERT_EQ(ifidx_port_list(nullptr, 0), 1u);
  ASSERT_EQ(ifidx_port_learn(), 0u);
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 100u);
  // No switch: the transport's errno, and the table kept.
  sw.reset();
  EXPECT_EQ(ifidx_port_learn(), static_cast<uint32_t>(ECONNREFUSED));
  EXPECT_EQ(ifidx_port_list(nullptr, 0), 100u);
  EXPECT_EQ(ifidx_port_set(IFIDX_SET_ADMIN, 1, asked, 1, nullptr, 0, nullptr, why, sizeof why),
            static_cast<uint32_t>(ECONNREFUSED));
  // The buffer held the reason of an earlier refusal. With no switch to give one, it is emptied
  // and not left stale.
  EXPECT_STREQ(why, "");
}

class ChassisStateTest : public PortStateTest {
 protected:
  // Runs while the base class's argument is being built, before this fixture exists, so it has to
  // be static. The directory is static too and stays until the process ends, so the file is there
  // when the switch reads it.
  static std::string file() {
    static TempDir dir;
    const std::string path = dir.path() + "/states";
    // The stream is a temporary: it is closed, and the file complete, at the end of this
    // statement, before the path is returned.
    std::ofstream(path) << "ethernet 1 1-6 10G\nport-channel 2 1/5 1/6\nport-channel 3 1/1\n"
                           "shutdown 1/2-3 po3\nunplugged 1/4 1/5\n";
    return path;
  }
  ChassisStateTest() : PortStateTest(file()) {}
};

TEST_F(ChassisStateTest, TheChassisFileGivesTheStatesPortsStartIn) {
  struct Want {
    uint32_t if_index;
    bool admin, connected, oper;
  };
  // Ethernet1/1 is enabled and connected but down, because its port-channel 3 is shut down.
  // Ethernet1/5 is unplugged, and port-channel 2 is up through Ethernet1/6 alone. Port-channel 3
  // counts as connected through its member's link although it is shut down.
  for (const Want& w :
       {Want{kE1_1, true, true, false}, Want{kE1_2, false, true, false}, Want{0x1A010003, false, true, false},
        Want{0x1A010004, true, false, false}, Want{kE1_5, true, false, false}, Want{kE1_6, true, true, true},
        Want{0x22000002, true, true, true}, Want{0x22000003, false, true, false}}) {
    const p::PortState st = state_of(w.if_index);
    EXPECT_EQ(st.admin_up, w.admin) << std::hex << w.if_index;
    EXPECT_EQ(st.connected, w.connected) << std::hex << w.if_index;
    EXPECT_EQ(st.oper_up, w.oper) << std::hex << w.if_index;
    // Starting down is not a change, so the count begins at zero whatever the file says.
    EXPECT_EQ(st.oper_changes, 0u);
  }
  sw->advance(5s);
  EXPECT_EQ(counters(0x1A010004, true)[r::kL3RoutedBytesIn], 0u) << "down from the start";
  EXPECT_EQ(avg_l3_bytes_in(0x1A010004), 0u);
  EXPECT_GT(counters(kE1_6, true)[r::kL3RoutedBytesIn], 0u);
  // The chassis text round-trips the initial states.
  sim::Chassis c;
  std::string error;
  ASSERT_TRUE(sim::parse_chassis(sw->service().chassis().to_text(), &c, &error)) << error;
  EXPECT_FALSE(c.find(0x1A010003)->admin_up);
  EXPECT_FALSE(c.find(0x1A010004)->connected);
  EXPECT_FALSE(c.find(0x22000003)->admin_up);
}

TEST(ChassisStateFile, BadStateStatementsNameTheirLine) {
  for (const auto& [text, want] : std::vector<std::pair<std::string, std::string>>{
           {"ethernet 1 1 10G\nshutdown\n", "line 2: expected: shutdown"},
           {"ethernet 1 1 10G\nshutdown 1/x\n", "line 2: '1/x' is not SLOT/PORT[-LAST] or poN"},
           {"ethernet 1 1 10G\nunplugged 1/2\n", "line 2: unplugged names a port the chassis does not have"},
           {"ethernet 1 1 10G\nport-channel 1 1/1\nunplugged po1\n",
            "line 3: unplugged takes Ethernet ports"},
       }) {
    sim::Chassis c;
    std::string error;
    EXPECT_FALSE(sim::parse_chassis(text, &c, &error));
    // Looks for the expected words anywhere in the error, so the message may go on after them, as
    // with the list of accepted forms.
    EXPECT_NE(error.find(want), std::string::npos) << error;
  }
}

// The live shape: deterministic from the seed and the clock, moving over
// the day and in bursts, never above the line.
TEST(LiveTraffic, IsTheSameForTheSameSeedAndClockAndVariesOverTime) {
  // Builds services that differ in nothing but the seed. Each starts with 3'600'000'000'000 ns,
  // one hour, of uptime.
  auto make = [](uint64_t seed) {
    sim::SimConfig c;
    c.manual_clock = true;
    c.seed = seed;
    c.traffic = sim::TrafficShape::kLive;
    c.uptime_at_start_ns = 3'600'000'000'000;
    std::string error;
    return sim::Service::create(c, &error);
  };
  auto a = make(7), b = make(7), other = make(8);
  EXPECT_EQ(a->now(), 3600s) << "the clock starts at its uptime";
  EXPECT_GT((*a->intf_counters(kE1_1, true))[r::kL3RoutedBytesIn], 0u) << "traffic already counted";
  std::vector<double> rates;
  // Begins after the hour already counted, so that the first rate covers its own half hour only.
  uint64_t last = (*a->intf_counters(kE1_1, true))[r::kL3RoutedBytesIn];
  // 48 steps of 30 minutes make one full day, so the samples take in both the busy and the quiet
  // hours.
  for (int step = 0; step < 48; ++step) {
    a->advance(30min);
    b->advance(30min);
    other->advance(30min);
    const uint64_t now = (*a->intf_counters(kE1_1, true))[r::kL3RoutedBytesIn];
    ASSERT_EQ(*a->intf_counters(kE1_1, true), *b->intf_counters(kE1_1, true));
    // Bytes over a half hour of 1800 s, times 8, are the average bits per second, which can be
    // compared with the 10G line.
    rates.push_back(8.0 * static_cast<double>(now - last) / 1800.0);
    last = now;
  }
  // All three services were advanced alike, so the seed alone accounts for the difference.
  EXPECT_NE(*a->intf_counters(kE1_1, true), *other->intf_counters(kE1_1, true));
  const auto [lo, hi] = std::minmax_element(rates.begin(), rates.end());
  EXPECT_GT(*hi, 2.0 * *lo) << "a daily curve, busy and quiet";
  EXPECT_LT(*hi, 10e9) << "never above the line";
  // Bursts: second by second over a few minutes, some seconds well above the others.
  std::vector<uint64_t> per_second;
  // Ten minutes in steps of one second: the half-hour averages above would smooth the bursts away.
  for (int s = 0; s < 600; ++s) {
    const uint64_t before = (*a->intf_counters(kE1_1, true))[r::kL3RoutedPacketsIn];
    a->advance(1s);
    per_second.push_back((*a->intf_counters(kE1_1, true))[r::kL3RoutedPacketsIn] - before);
  }
  const auto [s_lo, s_hi] = std::minmax_element(per_second.begin(), per_second.end());
  EXPECT_GT(static_cast<double>(*s_hi), 1.2 * static_cast<double>(*s_lo));
}

// The daemon with a running clock is a switch for people to look at: its
// service has been up six hours, with their traffic counted; with
// --flat-traffic it starts at zero.
TEST(LiveTraffic, TheDaemonStartsHoursIntoItsTrafficUnlessAskedForFlat) {
  for (bool flat : {false, true}) {
    tallix::test::StatsdProcess daemon("", false);
    // The arguments have to be set before the daemon starts.
    if (flat) daemon.set_extra_args({"--flat-traffic"});
    ASSERT_TRUE(daemon.start()) << daemon.log();
    ASSERT_TRUE(p::xport_use_socket(daemon.run_dir()));
    Bytes reply;
    ASSERT_EQ(exchange(kHandle, TALLIX_OPC_GET_INTF_COUNTERS, intf_counter_request(1, 1, {kE1_1}), &reply),
              0);
    // The sample time in the record's opaque part is the service's clock in nanoseconds, which
    // tells how long the daemon takes itself to have been up.
    const uint64_t service_ns =
        be64(reply, tallix::wire::reply::record_off(0) + r::kOpaqueOff + TALLIX_OPAQUE_SAMPLE_NS_OFF);
    // A flat daemon's clock starts at zero and runs in real time, so a minute leaves room for a
    // slow start. Otherwise six hours, 21'600'000'000'000 ns, are there from the beginning.
    if (flat)
      EXPECT_LT(service_ns, 60'000'000'000u);
    else
      EXPECT_GE(service_ns, 6 * 3'600'000'000'000ull);
    // Turns the platform back to the in-process transport before the daemon stops, so later calls
    // do not go to its socket.
    p::xport_use_inproc();
    EXPECT_EQ(daemon.stop(), 0);
  }
}

}  // namespace
