// Scrapes against a scripted statistics service: which requests one scrape
// sends, how the VLAN table is found, and what a scrape that fails shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <thread>

#include "chassis.h"
#include "collector.h"
#include "eventually.h"
#include "messages.h"
#include "metrics_lookup.h"
#include "scrape_endpoint.h"
#include "service.h"
#include "shared_scrape.h"
#include "tallix/tallix.h"
#include "tallix_frontend/command_line.h"
#include "tallix_platform/port_directory.h"
#include "tallix_platform/xport_service.h"
#include "vlan_requests.h"
#include "vlan_source.h"
#include "wire/control_messages.h"

using namespace tallix::exporter;
using namespace tallix::exporter::test;
using namespace tallix::test;
using namespace std::chrono_literals;
namespace p = tallix::platform;

namespace {

// The handle given to the collectors and walks here. LearnedSwitch::ready() checks that the
// collector passes it on unchanged.
constexpr uint32_t kHandle = 1;

// The request type is the big-endian word at offset 4 of the payload, just before the view flag at
// offset 8.
uint32_t req_type_of(const Request& r) { return be32(r.payload, 4); }
uint8_t view_of(const Request& r) {
  return r.payload.at(8);
}  // the request flag: 1 SNMP view, 0 operator view

// How the scripted service tells that its VLAN table ends.
enum class WalkEnd {
  kWalkStatus,  // the last record's reply says "no more" in its walk status
  kResultNoMore,  // a request past the end is answered with result "no more"
  kNoRecords,  // a request past the end is answered with no record at all
  kRepeats,  // a request past the end gets the last VLAN again
};
// The switch has no default, so a compiler can warn when an enumerator is added without a name.
// The names also become test names, for which GoogleTest takes only letters, digits and
// underscores.
const char* name_of(WalkEnd e) {
  switch (e) {
    case WalkEnd::kWalkStatus: return "WalkStatus";
    case WalkEnd::kResultNoMore: return "ResultNoMore";
    case WalkEnd::kNoRecords: return "NoRecords";
    case WalkEnd::kRepeats: return "Repeats";
  }
  return "?";
}
// GoogleTest finds this by argument-dependent lookup and prints the name of a parameter instead of
// its bytes.
void PrintTo(WalkEnd e, std::ostream* os) { *os << name_of(e); }

// What the switch's port manager answers; none: it does not answer.
std::vector<p::PortState> g_port_states;

// A statistics service with a VLAN table: interface records for every
// if_index asked for (slot n = 1000 + n), VLAN records for known ids (slot
// n = id * 100 + n; unknown ids carry a non-zero record result), and
// get-next walks over the table.
struct FakeSwitch {
  // Must be in ascending order: the get-next branch searches it with upper_bound.
  std::vector<uint32_t> vlans;
  WalkEnd end = WalkEnd::kWalkStatus;
  uint64_t run = 1;  // the service's run its records tell
  std::vector<uint32_t> ports;  // the interfaces it knows; empty: every one asked for

  // An empty result means that the service stays silent, which the caller sees as a timeout.
  // Control requests other than the port states, such as the one for descriptions, match no branch
  // and end that way too.
  std::optional<Bytes> answer(const Request& r) const {
    if (r.opcode == tallix::wire::control::kOpcode &&
        be32(r.payload, 0) == tallix::wire::control::kPortStates) {
      if (g_port_states.empty()) return std::nullopt;
      const std::string entries = p::encode_port_states(g_port_states);
      // An eight-byte header comes before the entries. Its second word is their length in bytes,
      // high byte first: 300 bytes give 0, 0, 1, 44.
      Bytes out(8, 0);
      for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(entries.size() >> (24 - 8 * i));
      out.insert(out.end(), entries.begin(), entries.end());
      return out;
    }
    if (r.opcode == TALLIX_OPC_GET_INTF_COUNTERS) {
      // The operator view counts since a clear: fewer, with the clear's time.
      CounterReply reply;
      // The request may name ports as ranges; vlan_get_ids expands them, and the records go out in
      // the order asked.
      for (uint32_t id : vlan_get_ids(r.payload)) {
        // An unknown port fails in its own record while the reply as a whole succeeds. That is how
        // a scrape can learn that a port has gone.
        if (!ports.empty() && std::find(ports.begin(), ports.end(), id) == ports.end())
          reply.add(Record().key(TALLIX_KEY_INTF, id).result(TALLIX_E_FAILED));
        else if (view_of(r) == 1)
          reply.add(Record().key(TALLIX_KEY_INTF, id).counters_from(1000).service(5'000'000'000, run));
        else
          reply.add(Record().key(TALLIX_KEY_INTF, id).counters_from(1).last_cleared(1766440000, 0));
      }
      return reply.bytes();
    }
    if (r.opcode != TALLIX_OPC_GET_VLAN_COUNTERS) return std::nullopt;
    std::vector<uint32_t> ids = vlan_get_ids(r.payload);
    // A plain get answers with one record for each id asked for, known or not, in the same order.
    if (req_type_of(r) == TALLIX_REQ_GET) {
      CounterReply reply;
      for (uint32_t id : ids) {
        bool known = std::find(vlans.begin(), vlans.end(), id) != vlans.end();
        reply.add(known ? vlan_record(id) : Record().key(TALLIX_KEY_VLAN, id).result(TALLIX_E_FAILED));
      }
      return reply.bytes();
    }
    // get-next: the first VLAN above the key.
    auto next = std::upper_bound(vlans.begin(), vlans.end(), ids.at(0));
    if (next == vlans.end()) {
      switch (end) {
        case WalkEnd::kWalkStatus:  // only an empty table gets here
        case WalkEnd::kResultNoMore: return CounterReply().result(TALLIX_E_NO_MORE).add(Record()).bytes();
        case WalkEnd::kNoRecords: return CounterReply().result(TALLIX_E_NO_MORE).bytes();
        // The reply names the last VLAN both as its record and as the next key, so a walker that
        // does not notice the lack of progress would ask for ever. An empty table has no last VLAN
        // to repeat and simply ends.
        case WalkEnd::kRepeats:
          if (vlans.empty()) return CounterReply().result(TALLIX_E_NO_MORE).bytes();
          return CounterReply().next_key_id(vlans.back()).add(vlan_record(vlans.back())).bytes();
      }
    }
    CounterReply reply;
    reply.next_key_id(*next).add(vlan_record(*next));
    // The end is told together with the last VLAN, so the walker can stop without one more
    // request.
    if (end == WalkEnd::kWalkStatus && next + 1 == vlans.end()) reply.walk_status(TALLIX_E_NO_MORE);
    return reply.bytes();
  }
};

// Both ends are included: range(4088, 4094) has 7 ids.
std::vector<uint32_t> range(uint32_t first, uint32_t last) {
  std::vector<uint32_t> v;
  for (uint32_t i = first; i <= last; ++i) v.push_back(i);
  return v;
}

// The default simulated table: 1, 10-20, 100-199, 4000-4094.
std::vector<uint32_t> default_table() {
  // 1 + 11 + 100 + 95 = 207 VLANs, the number the walk and batch tests expect. The ranges are
  // appended in rising order, as FakeSwitch needs.
  std::vector<uint32_t> v = {1};
  for (auto r : {range(10, 20), range(100, 199), range(4000, 4094)}) v.insert(v.end(), r.begin(), r.end());
  return v;
}

// 48 Ethernet ports and one port channel make the 49 interfaces that the series counts are built
// on. The port channel stays last.
std::vector<p::PortInfo> chassis() {
  auto ports = ethernet_ports(1, 1, 48);
  ports.push_back(p::PortInfo{port_channel(7), p::kIfTypePortChannel, "port-channel7", 0});
  return ports;
}

// The fixture ties three things together: the service that records requests, the chassis this
// process knows, and the FakeSwitch that writes the answers. Tests change the fake or replace the
// responder, scrape, then read both the families and the request log.
class ScrapeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The states are a global that outlives a test, so what an earlier test put there would
    // otherwise be answered here.
    g_port_states.clear();
    // The responder reads the fixture's fake at each request, so a test can change the VLANs,
    // ports or run between scrapes without installing it again.
    service.set_responder([this](const Request& r) { return fake.answer(r); });
  }
  // Searches the whole log since the test began, so a test with several scrapes compares counts
  // from before and after.
  std::vector<Request> requests_of(uint32_t opcode, uint32_t req_type) const {
    std::vector<Request> out;
    for (const Request& r : service.requests())
      if (r.opcode == opcode && req_type_of(r) == req_type) out.push_back(r);
    return out;
  }
  TestService service;
  ChassisScope scope{chassis()};
  FakeSwitch fake{default_table(), WalkEnd::kWalkStatus, 1, {}};
};

TEST_F(ScrapeTest, AllPortsGoInOneRequestAndVlansInBatchesOfAtMost200) {
  // 450 VLANs make batches of 200, 200 and 50, sent in both views: 6 requests. With 2 for the
  // interfaces and 2 control requests that makes the 10 expected below.
  Collector collector(kHandle, VlanSource::fixed(range(1, 450)));
  fake.vlans = range(1, 450);
  ScrapeOutcome out = collector.scrape();
  ASSERT_TRUE(out.success) << out.error;

  // Every query in both views: the SNMP view first, then the operator
  // view; the port states and descriptions (which this switch does not
  // answer) after the interfaces, before the VLANs.
  auto requests = service.requests();
  ASSERT_EQ(requests.size(), 10u);
  EXPECT_EQ(requests[2].opcode, tallix::wire::control::kOpcode);
  EXPECT_EQ(requests[3].opcode, tallix::wire::control::kOpcode);
  // Port states that nobody answered leave the family out altogether, and the scrape still counts
  // as a success.
  EXPECT_EQ(find_family(out.families, "tallix_interface_up"), nullptr);
  std::vector<uint32_t> want_ports;
  for (const auto& port : chassis()) want_ports.push_back(port.if_index);
  // Both views ask for the same 49 ports in table order, in one request each.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(requests[i].opcode, TALLIX_OPC_GET_INTF_COUNTERS);
    EXPECT_EQ(view_of(requests[i]), i == 0 ? 1 : 0);
    EXPECT_EQ(vlan_get_ids(requests[i].payload), want_ports);
  }
  std::vector<uint32_t> asked;
  std::vector<size_t> sizes;
  for (size_t i = 4; i < 10; ++i) {
    EXPECT_EQ(requests[i].opcode, TALLIX_OPC_GET_VLAN_COUNTERS);
    EXPECT_EQ(req_type_of(requests[i]), TALLIX_REQ_GET);
    EXPECT_EQ(view_of(requests[i]), i < 7 ? 1 : 0);
    auto ids = vlan_get_ids(requests[i].payload);
    // Requests 4 to 6 are the SNMP view and 7 to 9 the operator view, so request 7 must repeat
    // request 4, and so on. Only the first three feed the sums below.
    if (i >= 7) {
      EXPECT_EQ(ids, vlan_get_ids(requests[i - 3].payload));  // the same batches again
      continue;
    }
    sizes.push_back(ids.size());
    asked.insert(asked.end(), ids.begin(), ids.end());
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{200, 200, 50}));
  EXPECT_EQ(asked, range(1, 450));
  // Only the operator view's records carry a clear time, so this value shows that the second query
  // was merged into the families.
  EXPECT_EQ(value_of(out.families, "tallix_interface_last_cleared_timestamp_seconds",
                     {{"interface", "Ethernet1/5"}}),
            "1766440000.000000000");
  EXPECT_EQ(value_of(out.families, "tallix_interface_info",
                     {{"interface", "port-channel7"}, {"kind", "port_channel"}}),
            "1");

  EXPECT_EQ(find_family(out.families, "tallix_interface_bytes")->size(), 49u * 16);
  // 1014 is slot 14 counted from 1000, the SNMP view's base. The operator view would have given
  // 15, so the value also tells which view the counters come from.
  EXPECT_EQ(value_of(out.families, "tallix_interface_bytes",
                     {{"interface", "Ethernet1/5"},
                      {"if_index", "0x1a010005"},
                      {"direction", "out"},
                      {"kind", "routed"}}),
            "1014");
  EXPECT_EQ(value_of(out.families, "tallix_interface_packets",
                     {{"interface", "port-channel7"}, {"direction", "in"}, {"kind", "mpls_unicast"}}),
            "1029");
  EXPECT_EQ(find_family(out.families, "tallix_vlan_l2_bytes")->size(), 450u * 4);
  // VLAN 450 starts at 450 * 100, and unicast bytes are slot 8: 45008.
  EXPECT_EQ(value_of(out.families, "tallix_vlan_l2_bytes", {{"vlan", "450"}, {"kind", "unicast"}}), "45008");
  EXPECT_EQ(value_of(out.families, "tallix_scrape_success", {}), "1");
}

// Each collector mask asks the service only for what its families need,
// and the scrape has only those families (and the exporter's own).
TEST_F(ScrapeTest, CollectorsSendOnlyTheQueriesTheirFamiliesNeed) {
  // One row: the collector mask, how many requests of each kind its scrape may send, and the
  // families that must and must not appear.
  struct Case {
    uint32_t collectors;
    size_t intf_requests, vlan_requests;
    std::vector<const char*> present, absent;
  };
  // With 300 VLANs one view takes two batches, so 4 VLAN requests mean both views. Two interface
  // requests mean both views as well, and one means the SNMP view alone.
  const Case cases[] = {
      {kInterfacesCollector | kVlansCollector,
       2,
       4,
       {"tallix_interface_info", "tallix_interface_bytes", "tallix_interface_last_cleared_timestamp_seconds",
        "tallix_vlan_l2_bytes", "tallix_scrape_success"},
       {"tallix_interface_average_bytes", "tallix_interface_sample_interval_seconds"}},
      {kInterfacesCollector,
       2,
       0,
       {"tallix_interface_bytes", "tallix_interface_speed_bytes"},
       {"tallix_vlan_l2_bytes", "tallix_vlan_last_cleared_timestamp_seconds",
        "tallix_interface_average_bytes"}},
      // The averages need the SNMP view alone; the VLANs' creation time (the
      // service's start) one interface query.
      {kAveragesCollector,
       1,
       0,
       {"tallix_interface_average_packets", "tallix_interface_sample_interval_seconds"},
       {"tallix_interface_info", "tallix_interface_bytes", "tallix_vlan_l2_bytes"}},
      {kVlansCollector,
       1,
       4,
       {"tallix_vlan_l3_bytes", "tallix_scrape_records_skipped"},
       {"tallix_interface_info"}},
  };
  for (const Case& c : cases) {
    // The service's log goes on growing over the cases, so only the difference belongs to this
    // one.
    const size_t intf_before = requests_of(TALLIX_OPC_GET_INTF_COUNTERS, TALLIX_REQ_GET).size();
    const size_t vlan_before = requests_of(TALLIX_OPC_GET_VLAN_COUNTERS, TALLIX_REQ_GET).size();
    Collector collector(kHandle, VlanSource::fixed(range(1, 300)));
    fake.vlans = range(1, 300);
    ScrapeOutcome out = collector.scrape(c.collectors);
    ASSERT_TRUE(out.success) << out.error;
    EXPECT_EQ(requests_of(TALLIX_OPC_GET_INTF_COUNTERS, TALLIX_REQ_GET).size() - intf_before, c.intf_requests)
        << c.collectors;
    EXPECT_EQ(requests_of(TALLIX_OPC_GET_VLAN_COUNTERS, TALLIX_REQ_GET).size() - vlan_before, c.vlan_requests)
        << c.collectors;
    for (const char* name : c.present) EXPECT_NE(find_family(out.families, name), nullptr) << name;
    for (const char* name : c.absent) EXPECT_EQ(find_family(out.families, name), nullptr) << name;
  }
}

TEST_F(ScrapeTest, TheVlanTableIsWalkedOnceThenAskedForInBatches) {
  // The hour's refresh is far longer than the test, so the second scrape must use the list the
  // first one found.
  Collector collector(kHandle, VlanSource::walking(std::chrono::seconds(3600)));
  ASSERT_TRUE(collector.scrape().success);
  auto walk = requests_of(TALLIX_OPC_GET_VLAN_COUNTERS, TALLIX_REQ_GET_NEXT);
  // One request for each of the 207 VLANs and none past the end, since this table tells its end
  // with the last record.
  ASSERT_EQ(walk.size(), 207u);
  EXPECT_EQ(vlan_get_ids(walk[0].payload), std::vector<uint32_t>{0});  // the walk starts below every id
  EXPECT_EQ(vlan_get_ids(walk[1].payload), std::vector<uint32_t>{1});

  ScrapeOutcome second = collector.scrape();
  ASSERT_TRUE(second.success) << second.error;
  EXPECT_EQ(requests_of(TALLIX_OPC_GET_VLAN_COUNTERS, TALLIX_REQ_GET_NEXT).size(), 207u);  // no second walk
  auto gets = requests_of(TALLIX_OPC_GET_VLAN_COUNTERS, TALLIX_REQ_GET);
  ASSERT_EQ(gets.size(), 8u);  // 200 + 7 in both views, twice
  // The first scrape sent gets 0 to 3, so 4 and 5 are the second scrape's SNMP batches.
  EXPECT_EQ(vlan_get_ids(gets[4].payload).size(), 200u);
  std::vector<uint32_t> tail = vlan_get_ids(gets[5].payload);
  // The first 200 of the 207 ids fill a batch; the last 7 are the top of the range 4000 to 4094.
  EXPECT_EQ(tail, range(4088, 4094));
  EXPECT_EQ(find_family(second.families, "tallix_vlan_l3_bytes")->size(), 207u * 6);
  EXPECT_EQ(value_of(second.families, "tallix_scrape_records_skipped", {{"object", "vlan"}}), "0");
}

// Joins the scrape fixture with a parameter, so the one test below runs once for each way a table
// can end.
class WalkEnds : public ScrapeTest, public ::testing::WithParamInterface<WalkEnd> {};

TEST_P(WalkEnds, TheWalkStopsWhereTheTableEnds) {
  // No VLAN, one VLAN and many: the first has nothing to step to, and the second ends on its first
  // record.
  for (const auto& table : {std::vector<uint32_t>{}, std::vector<uint32_t>{7}, default_table()}) {
    fake.vlans = table;
    fake.end = GetParam();
    size_t before = service.request_count();
    // A value that belongs to no table here: the walk must replace the list, not add to it or
    // leave it as it was.
    std::vector<uint32_t> found = {99};
    ASSERT_EQ(walk_vlan_table(kHandle, &found), 0u);
    EXPECT_EQ(found, table);
    size_t steps = service.request_count() - before;
    // The walk status spares the request past the end only when there is a last record to carry
    // it. The full table thus takes 207 requests in that style and 208 in the others, while the
    // empty one takes 1 in all of them.
    bool asks_past_end = GetParam() != WalkEnd::kWalkStatus || table.empty();
    EXPECT_EQ(steps, table.size() + (asks_past_end ? 1 : 0)) << table.size() << " VLANs";
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, WalkEnds,
                         ::testing::Values(WalkEnd::kWalkStatus, WalkEnd::kResultNoMore, WalkEnd::kNoRecords,
                                           WalkEnd::kRepeats),
                         [](const auto& info) { return std::string(name_of(info.param)); });

TEST_F(ScrapeTest, AWalkThatDoesNotMoveStops) {
  // Every get-next answer names no VLAN and sends the walk back to key 0.
  service.set_responder([](const Request&) { return CounterReply().add(Record().result(1)).bytes(); });
  std::vector<uint32_t> found;
  // Having nowhere to go is the end of the table, not an error: the walk reports success with an
  // empty list, and it must not ask a second time.
  ASSERT_EQ(walk_vlan_table(kHandle, &found), 0u);
  EXPECT_TRUE(found.empty());
  EXPECT_EQ(service.request_count(), 1u);
}

// The time is an argument of ids(), so the test moves it by hand and never sleeps.
TEST(VlanSourceRefresh, TheTableIsWalkedAgainOnceTheListIsOlderThanTheRefresh) {
  TestService service;
  FakeSwitch fake{{5, 6}, WalkEnd::kWalkStatus, 1, {}};
  service.set_responder([&](const Request& r) { return fake.answer(r); });
  VlanSource source = VlanSource::walking(std::chrono::seconds(60));
  auto t0 = VlanSource::Clock::now();
  std::vector<uint32_t> ids;
  ASSERT_EQ(source.ids(kHandle, t0, &ids), 0u);
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 6}));
  size_t after_first = service.request_count();
  fake.vlans = {5, 6, 8};
  // At 59 seconds the list is still fresh: VLAN 8 exists by now, but no request is sent and the
  // old list comes back.
  ASSERT_EQ(source.ids(kHandle, t0 + std::chrono::seconds(59), &ids), 0u);
  EXPECT_EQ(service.request_count(), after_first);
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 6}));
  // The limit itself counts as too old: at exactly 60 seconds the table is walked again and VLAN 8
  // appears.
  ASSERT_EQ(source.ids(kHandle, t0 + std::chrono::seconds(60), &ids), 0u);
  EXPECT_EQ(ids, (std::vector<uint32_t>{5, 6, 8}));

  // A walk that fails keeps the last list for the next try and says why.
  service.set_responder([](const Request&) { return std::nullopt; });
  EXPECT_EQ(source.ids(kHandle, t0 + std::chrono::seconds(200), &ids), static_cast<uint32_t>(ETIMEDOUT));
  fake.vlans = {9};
  service.set_responder([&](const Request& r) { return fake.answer(r); });
  // One second after the failure the source walks again at once, so a failed try does not count as
  // a refresh; the last good one was at 60 seconds.
  ASSERT_EQ(source.ids(kHandle, t0 + std::chrono::seconds(201), &ids), 0u);
  EXPECT_EQ(ids, std::vector<uint32_t>{9});
}

TEST_F(ScrapeTest, AServiceThatDoesNotAnswerFailsTheScrapeAfterOneWait) {
  // Silence on every request, so the first query of the scrape runs into its timeout.
  service.set_responder([](const Request&) { return std::nullopt; });
  Collector collector(kHandle, VlanSource::fixed(range(1, 450)));
  std::vector<std::string> log;
  std::string body =
      scrape_exposition(collector, Format::kText004, [&](std::string_view l) { log.emplace_back(l); });
  EXPECT_EQ(service.request_count(), 1u);  // nothing more after the failed query
  ASSERT_EQ(log.size(), 1u);
  // 0x6e is 110, Linux's ETIMEDOUT. The message names the query that failed, its text and its
  // code.
  EXPECT_EQ(log[0], "scrape failed: interface counters: timed out (0x0000006e)");
  // The newlines around the sample make it a whole line, so a longer value or a comment line
  // cannot match. A failed scrape still has a body, with this verdict and its duration but no
  // interface counters.
  EXPECT_NE(body.find("\ntallix_scrape_success 0\n"), std::string::npos);
  EXPECT_EQ(body.find("tallix_interface_bytes_total{"), std::string::npos);
  EXPECT_NE(body.find("\ntallix_scrape_duration_seconds "), std::string::npos);
}

TEST_F(ScrapeTest, AFailedVlanBatchKeepsWhatCameBeforeAndEndsTheScrape) {
  fake.vlans = range(1, 450);
  int vlan_gets = 0;
  service.set_responder([&](const Request& r) -> std::optional<Bytes> {
    // The opcode is tested first, so the count rises for VLAN queries only and the second batch is
    // the one left unanswered.
    if (r.opcode == TALLIX_OPC_GET_VLAN_COUNTERS && ++vlan_gets == 2) return std::nullopt;
    return fake.answer(r);
  });
  Collector collector(kHandle, VlanSource::fixed(range(1, 450)));
  ScrapeOutcome out = collector.scrape();
  EXPECT_FALSE(out.success);
  // Looking for the text at position 0 only makes this a test of the prefix. 201 is the first id
  // of the failed batch, as the first one held 1 to 200.
  EXPECT_EQ(out.error.rfind("VLAN counters (201 and on): ", 0), 0u) << out.error;
  // two interface queries, the port states and descriptions, two batches of the SNMP view
  EXPECT_EQ(service.request_count(), 6u);
  EXPECT_EQ(find_family(out.families, "tallix_interface_bytes")->size(), 49u * 16);
  // Just the first batch's 200 VLANs have series. The third batch and the whole operator view were
  // never asked for.
  EXPECT_EQ(find_family(out.families, "tallix_vlan_l2_bytes")->size(), 200u * 4);
  EXPECT_EQ(value_of(out.families, "tallix_scrape_success", {}), "0");
}

TEST_F(ScrapeTest, VlansTheServiceDoesNotKnowAreCountedAsSkipped) {
  // The default table knows 1 and 10 but not 2 and 3.
  Collector collector(kHandle, VlanSource::fixed({1, 2, 3, 10}));
  ScrapeOutcome out = collector.scrape();
  ASSERT_TRUE(out.success) << out.error;
  EXPECT_EQ(find_family(out.families, "tallix_vlan_l2_bytes")->size(), 2u * 4);
  // The two unknown VLANs fail in both views, yet the count is 2 and not 4: it counts VLANs, not
  // failed records.
  EXPECT_EQ(value_of(out.families, "tallix_scrape_records_skipped", {{"object", "vlan"}}), "2");
  EXPECT_EQ(value_of(out.families, "tallix_scrape_records_skipped", {{"object", "interface"}}), "0");
}

// Not on the ScrapeTest fixture, which would give the process a chassis. Without ports there is
// nothing to ask for, so the scrape fails before its first request.
TEST(ScrapeWithoutChassis, IsAFailedScrapeThatSendsNothing) {
  TestService service;
  ChassisScope empty({});
  Collector collector(kHandle, VlanSource::fixed({1}));
  ScrapeOutcome out = collector.scrape();
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.error, "interface counters: the chassis has no ports");
  EXPECT_EQ(service.request_count(), 0u);
}

std::vector<uint32_t> ids_of(const std::vector<p::PortInfo>& ports) {
  std::vector<uint32_t> ids;
  for (const auto& port : ports) ids.push_back(port.if_index);
  return ids;
}

// Sets only the index and leaves the other fields at their defaults, which describe a port that is
// up and has not changed.
std::vector<p::PortState> states_of(const std::vector<p::PortInfo>& ports) {
  std::vector<p::PortState> states;
  for (const auto& port : ports) states.emplace_back().if_index = port.if_index;
  return states;
}

// A filtered scrape asks for the served ports alone, a range for each run
// of them in the table, and serves no family of the others.
TEST_F(ScrapeTest, AFilteredScrapeAsksForTheServedPortsAloneAndServesNoOther) {
  // ranges are the runs of served ports, both ends included, from which the expected request is
  // built; ports is how many interfaces must have series.
  struct Case {
    const char* include;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    size_t ports;
  };
  const Case cases[] = {
      {"^Ethernet1/(1|2|3|10)$", {{eth(1, 1), eth(1, 3)}, {eth(1, 10), eth(1, 10)}}, 4},
      {"^port-channel", {{port_channel(7), port_channel(7)}}, 1},
      {"^Ethernet", {{eth(1, 1), eth(1, 48)}}, 48},
  };
  // States for the whole chassis, so the up family shows that the filter also applies to answers
  // that hold more ports than are served.
  g_port_states = states_of(chassis());
  for (const Case& c : cases) {
    Collector collector(kHandle, VlanSource::fixed({1}));
    PortFilter filter;
    std::string why;
    ASSERT_TRUE(filter.set_include(c.include, &why)) << why;
    collector.set_port_filter(filter);
    const size_t before = service.requests().size();
    ScrapeOutcome out = collector.scrape();
    ASSERT_TRUE(out.success) << c.include << ": " << out.error;
    const auto requests = service.requests();
    // The first request after the earlier cases' ones: the SNMP interface query of this scrape.
    const Request& first = requests.at(before);
    ASSERT_EQ(first.opcode, TALLIX_OPC_GET_INTF_COUNTERS);
    // Expands the ranges over the chassis table: for the first pattern Ethernet1/1 to 1/3 and
    // 1/10, so 1/4 to 1/9 must not be asked for.
    std::vector<uint32_t> want;
    for (const auto& [lo, hi] : c.ranges)
      for (const auto& port : chassis())
        if (port.if_index >= lo && port.if_index <= hi) want.push_back(port.if_index);
    EXPECT_EQ(vlan_get_ids(first.payload), want) << c.include;
    for (const char* family :
         {"tallix_interface_info", "tallix_interface_up", "tallix_interface_last_cleared_timestamp_seconds"})
      EXPECT_EQ(find_family(out.families, family)->size(), c.ports) << c.include << " " << family;
    EXPECT_EQ(find_family(out.families, "tallix_interface_bytes")->size(), c.ports * 16) << c.include;
    // Ports left out by the filter are not skipped records, for they were never asked for.
    EXPECT_EQ(value_of(out.families, "tallix_scrape_records_skipped", {{"object", "interface"}}), "0");
  }
}

// Counters carry the service's start as their creation time unless the
// _created samples are off; the exporter's own families are there either way.
TEST_F(ScrapeTest, CreatedSamplesCanBeLeftOutAndTheExportersOwnFamiliesAreServed) {
  // Each round has a new collector, so the exporter's own scrape count starts again and both
  // rounds expect 1.
  for (bool on : {true, false}) {
    Collector collector(kHandle, VlanSource::fixed({1}));
    collector.set_created_samples(on);
    ScrapeOutcome out = collector.scrape();
    ASSERT_TRUE(out.success) << out.error;
    for (const char* family : {"tallix_interface_bytes", "tallix_vlan_l2_bytes"})
      EXPECT_EQ(find_family(out.families, family)->created.has_value(), on) << family;
    // The count already includes the scrape that reports it, so a first scrape shows 1 and not 0.
    EXPECT_EQ(value_of(out.families, "tallix_exporter_scrapes", {}), "1");
    EXPECT_EQ(value_of(out.families, "tallix_exporter_scrape_errors", {}), "0");
    const Family* build = find_family(out.families, "tallix_exporter_build_info");
    ASSERT_NE(build, nullptr);
    ASSERT_EQ(build->size(), 1u);
    const Series info = build->series()[0];
    EXPECT_EQ(info.value, "1");
    ASSERT_EQ(info.labels.size(), 3u);
    EXPECT_EQ(info.labels[0].second, tallix::frontend::version());
    for (const char* family :
         {"process_cpu_seconds", "process_resident_memory_bytes", "process_virtual_memory_bytes",
          "process_open_fds", "process_max_fds", "process_start_time_seconds"}) {
      const Family* f = find_family(out.families, family);
      ASSERT_NE(f, nullptr) << family;
      // stod throws on text that is no number, so this also proves that the value is numeric.
      EXPECT_GE(std::stod(f->series()[0].value), 0) << family;
    }
    const double started =
        std::stod(find_family(out.families, "process_start_time_seconds")->series()[0].value);
    const double now = static_cast<double>(std::time(nullptr));
    // time() cuts the fraction of a second off, so a start in the current second may look later
    // than now; one second of slack allows for that.
    EXPECT_LE(started, now + 1);
    EXPECT_GT(started, now - 3600);  // this test's process started within the hour
    // More than 1 MiB resident, which a running test program surely has: this catches a value
    // given in pages or kilobytes.
    EXPECT_GT(std::stod(find_family(out.families, "process_resident_memory_bytes")->series()[0].value),
              1 << 20);
    // Standard input, output and error make at least three.
    EXPECT_GE(std::stod(find_family(out.families, "process_open_fds")->series()[0].value), 3);
  }
}

// A switch whose ports this process learns: each learning installs the
// chassis the switch has then.
class LearnedSwitch final : public tallix::frontend::SwitchAccess {
 public:
  bool embedded() const override { return false; }
  std::string description() const override { return "a test switch"; }
  // Follows the contract a scrape relies on: false with a reason in *why, or true with the chassis
  // installed. An already learned chassis is not installed again, so learnings counts real
  // installs while readies counts calls.
  bool ready(uint32_t handle, std::string* why) override {
    EXPECT_EQ(handle, kHandle);
    ++readies;
    if (!answers) {
      *why = "no chassis yet";
      return false;
    }
    if (!learned) {
      // Replaces the port table of the process, which the collector reads. Here chassis is the
      // member, not the function of that name above.
      p::ifidx_set_ports(chassis);
      learned = true;
      ++learnings;
    }
    return true;
  }
  // Only marks the table as stale. The old ports stay in place until the next ready() installs the
  // current ones.
  void forget_chassis() override { learned = false; }
  void advance(uint32_t, std::chrono::nanoseconds) override {}

  // What the switch has now. A test may change it at any time, but the process does not see it
  // until the next learning.
  std::vector<p::PortInfo> chassis;
  bool answers = true;
  bool learned = false;
  int readies = 0, learnings = 0;
};

TEST_F(ScrapeTest, ASwitchThatIsNotReadyFailsTheScrapeWithoutAQuery) {
  LearnedSwitch sw;
  sw.chassis = chassis();
  sw.answers = false;
  Collector collector(kHandle, VlanSource::fixed({1}), &sw);
  ScrapeOutcome out = collector.scrape();
  EXPECT_FALSE(out.success);
  EXPECT_EQ(out.error, "no chassis yet");
  EXPECT_EQ(service.request_count(), 0u);
  sw.answers = true;
  // The same collector recovers without being built again, as soon as the switch is ready.
  out = collector.scrape();
  EXPECT_TRUE(out.success) << out.error;
  EXPECT_EQ(sw.readies, 2);  // asked before every scrape
  // Two interface queries, two control requests and one VLAN batch in both views. All six are the
  // second scrape's, since the refused one sent nothing.
  EXPECT_EQ(service.request_count(), 6u);
}

// The scrape that sees the switch change serves the new chassis, whole:
// every port of it, none of the old one's that it lacks, and one table
// for every family.
TEST_F(ScrapeTest, TheScrapeThatSeesTheSwitchChangeServesItsNewChassis) {
  // Keeps the port channel last, as in chassis(), because the checks below find the last Ethernet
  // port by its place.
  auto with = [](std::vector<p::PortInfo> ports) {
    ports.push_back(p::PortInfo{port_channel(7), p::kIfTypePortChannel, "port-channel7", 0});
    return ports;
  };
  // 56 Ethernet ports and the port channel make 57 interfaces; the smaller chassis has 9, against
  // the 49 at the start.
  const std::vector<p::PortInfo> bigger = with(ethernet_ports(1, 1, 56));
  const std::vector<p::PortInfo> smaller = with(ethernet_ports(1, 1, 8));
  struct Case {
    const char* what;
    std::vector<p::PortInfo> after;
    bool restarts;  // the service's run changes (else only its port list)
    bool states;  // the port manager lists the ports' states
  };
  // Each case leaves the collector a sign of the change: a new run in the records, failed records
  // for ports that went, or new ports in the state list. The added line card needs the states, for
  // the old ports still answer as before and nothing else would differ.
  const Case cases[] = {
      {"restarted on a bigger chassis", bigger, true, false},
      {"restarted on a smaller chassis", smaller, true, false},
      {"restarted on a smaller chassis, states listed", smaller, true, true},
      {"a line card added, no restart", bigger, false, true},
      {"a line card removed, no restart", smaller, false, false},
  };
  for (const Case& c : cases) {
    // A new switch has learned nothing, so the first scrape of a case installs the 49 ports and
    // counts as learning 1.
    LearnedSwitch sw;
    sw.chassis = chassis();
    fake.run = 1;
    fake.ports = ids_of(sw.chassis);
    g_port_states = c.states ? states_of(sw.chassis) : std::vector<p::PortState>{};
    Collector collector(kHandle, VlanSource::fixed({1}), &sw);
    ASSERT_TRUE(collector.scrape().success) << c.what;

    // From here the switch and the service have the new chassis while the process still holds the
    // old table; the next scrape has to find that out by itself.
    sw.chassis = c.after;
    fake.ports = ids_of(c.after);
    if (c.restarts) fake.run = 2;
    if (c.states) g_port_states = states_of(c.after);
    ScrapeOutcome out = collector.scrape();
    EXPECT_TRUE(out.success) << c.what << ": " << out.error;
    // One learning for the first scrape and exactly one more for the change, made within the
    // scrape that noticed it.
    EXPECT_EQ(sw.learnings, 2) << c.what;
    EXPECT_EQ(find_family(out.families, "tallix_interface_info")->size(), c.after.size()) << c.what;
    // The port channel is the last entry, so the one before it is Ethernet1/56 or Ethernet1/8.
    const std::string last = c.after[c.after.size() - 2].name;  // the last Ethernet port
    EXPECT_NE(
        value_of(out.families, "tallix_interface_traffic_bytes", {{"interface", last}, {"direction", "in"}}),
        "<none>")
        << c.what;
    // The first Ethernet port past the end: 57 never existed on the bigger chassis, while 9 was
    // served by the scrape before and must be gone from the smaller one.
    const Labels gone = {
        {"interface", "Ethernet1/" + std::to_string(c.after.size() == bigger.size() ? 57 : 9)}};
    EXPECT_EQ(value_of(out.families, "tallix_interface_info", gone), "<none>") << c.what;
    // The failed records that gave the change away must not show up as skipped in what is served.
    EXPECT_EQ(value_of(out.families, "tallix_scrape_records_skipped", {{"object", "interface"}}), "0")
        << c.what;
    if (c.states) {
      const Family* up = find_family(out.families, "tallix_interface_up");
      ASSERT_NE(up, nullptr) << c.what;
      EXPECT_EQ(up->size(), c.after.size()) << c.what;
    }

    // The scrape after it neither learns nor repeats anything.
    const size_t before = service.request_count();
    // Once the new chassis is in place it must not look like another change, or each later scrape
    // would learn and ask twice.
    ASSERT_TRUE(collector.scrape().success) << c.what;
    EXPECT_EQ(sw.learnings, 2) << c.what;
    // 2 interface queries, states, descriptions, 2 VLAN
    EXPECT_EQ(service.request_count() - before, 6u) << c.what;
  }
}

TEST_F(ScrapeTest, TheLibrarysReceiveCountersAreExposed) {
  // These counters belong to the process and may already have moved in earlier tests, so the
  // checks compare with where they stood.
  uint32_t intr = g_tallix_recv_intr, abort = g_tallix_recv_abort, other = g_tallix_other_recv_err;
  // Four interrupted receives use up the tries: the interrupt counter rises by 4 and the abort
  // counter by 1, once for the query given up.
  p::xport_fail_recvs({EINTR, EINTR, EINTR, EINTR});  // the interface query gives up
  Collector collector(kHandle, VlanSource::fixed({1}));
  ScrapeOutcome out = collector.scrape();
  EXPECT_FALSE(out.success);
  EXPECT_EQ(g_tallix_recv_intr, intr + 4);
  EXPECT_EQ(g_tallix_recv_abort, abort + 1);
  // The scrape failed, yet it still exposes these counters; that is when they are needed.
  EXPECT_EQ(value_of(out.families, "tallix_library_recv_interrupted", {}), std::to_string(intr + 4));
  EXPECT_EQ(value_of(out.families, "tallix_library_recv_aborted", {}), std::to_string(abort + 1));
  EXPECT_EQ(value_of(out.families, "tallix_library_recv_other_errors", {}), std::to_string(other));

  // An error other than an interrupt goes to the third counter.
  p::xport_fail_recvs({ECONNRESET});
  out = collector.scrape();
  EXPECT_EQ(value_of(out.families, "tallix_library_recv_other_errors", {}), std::to_string(other + 1));
  for (const char* name :
       {"tallix_library_recv_interrupted", "tallix_library_recv_aborted", "tallix_library_recv_other_errors"})
    EXPECT_EQ(find_family(out.families, name)->type, MetricType::kCounter);
}

// Scrapers that arrive while a collection waits on a service that does not
// answer all get that collection's result: one request to the service, not
// one receive wait per scraper in turn.
TEST_F(ScrapeTest, ConcurrentScrapesShareOneCollection) {
  constexpr size_t kScrapers = 6;
  Collector collector(kHandle, VlanSource::fixed({1}));
  std::vector<std::string> log;
  SharedScrape shared(collector, [&](std::string_view l) { log.emplace_back(l); });
  // Tells the test that the first collection has reached the service, so that later scrapers
  // surely arrive while it is under way.
  std::atomic<bool> in_query{false};
  // Holds the answer back until five scrapers wait. If it returned at once, the collection could
  // end before they came, and they would start others.
  service.set_responder([&](const Request&) -> std::optional<Bytes> {
    in_query = true;
    // The stopped service: no answer, once every other scraper waits.
    EXPECT_TRUE(eventually([&] { return shared.waiting() >= kScrapers - 1; }, 5s, 1ms))
        << shared.waiting() << " scrapers waiting";
    return std::nullopt;
  });
  // Sized before the threads start, so each one writes its own element and the vector never moves
  // under them.
  std::vector<Body> bodies(kScrapers);
  std::vector<std::thread> scrapers;
  scrapers.emplace_back([&] { bodies[0] = shared.body(Format::kText004); });
  // Without this wait one of the later scrapers could start the collection, or they could come
  // before there was one to share.
  EXPECT_TRUE(eventually([&] { return in_query.load(); }, 5s, 1ms)) << "the first scrape never asked";
  for (size_t i = 1; i < kScrapers; ++i)
    scrapers.emplace_back([&, i] { bodies[i] = shared.body(Format::kText004); });
  for (auto& t : scrapers) t.join();

  EXPECT_EQ(service.request_count(), 1u);
  EXPECT_EQ(shared.collections(), 1u);
  for (const Body& b : bodies) {
    ASSERT_TRUE(b);
    // Compares pointers, not text: the scrapers hold the same object, and the body was not built
    // once for each.
    EXPECT_EQ(b.get(), bodies[0].get());  // one body, shared
  }
  EXPECT_NE(bodies[0]->text().find("\ntallix_scrape_success 0\n"), std::string::npos);

  // The next scrape is a new collection; failing the same way, it adds no
  // log line, and the first success after the outage says so.
  service.set_responder([](const Request&) { return std::nullopt; });
  (void)shared.body(Format::kText004);
  // The count goes from 1 to 2, so a finished result is not kept for scrapers that come later.
  EXPECT_EQ(shared.collections(), 2u);
  service.set_responder([this](const Request& r) { return fake.answer(r); });
  Body ok = shared.body(Format::kOpenMetrics100);
  EXPECT_NE(ok->text().find("\ntallix_scrape_success 1\n"), std::string::npos);
  // Three collections give two lines: the first failure and the recovery. The repeated failure
  // between them is silent.
  EXPECT_EQ(log, (std::vector<std::string>{"scrape failed: interface counters: timed out (0x0000006e)",
                                           "scrapes succeed again"}));
}

}  // namespace

namespace {

TEST_F(ScrapeTest, PortStatesBecomeUpAdminUpLastChangeAndChangeSeries) {
  // Enabled but without a link: the port's up series must be 0 while its admin_up series is 1.
  p::PortState down;
  down.if_index = 0x1A010002;
  down.admin_up = true;
  down.connected = false;
  down.oper_up = false;
  down.last_change_ns = 5'000'000'000;
  // In nanoseconds; it must come out as 1766440000.250000000, with the fraction complete. The
  // timestamp series is taken from this field and not from last_change_ns.
  down.last_change_unix_ns = 1'766'440'000'250'000'000;
  down.oper_changes = 3;
  // Only the index and the time are set. The defaults supply the rest, which the table below
  // expects as up, enabled and 0 changes.
  p::PortState up;
  up.if_index = 0x1A010001;
  up.last_change_unix_ns = 1'766'430'000'000'000'000;
  // A copy of the port that is down, so it shares its time and its 3 changes.
  p::PortState shut = down;
  shut.if_index = port_channel(7);
  shut.admin_up = false;
  // Connected, but neither enabled nor operationally up: its up series must be 0, so it cannot be
  // taken from the connected flag.
  shut.connected = true;
  // Three of the 49 ports have a state. The scrape must still succeed and give the others no state
  // series rather than a guess of 0.
  g_port_states = {up, down, shut};
  Collector collector(kHandle, VlanSource::fixed({1}));
  ScrapeOutcome out = collector.scrape();
  ASSERT_TRUE(out.success) << out.error;
  struct Want {
    const char* port;
    const char *up, *admin, *changed, *changes;
  };
  for (const Want& w : {Want{"Ethernet1/1", "1", "1", "1766430000.000000000", "0"},
                        Want{"Ethernet1/2", "0", "1", "1766440000.250000000", "3"},
                        Want{"port-channel7", "0", "0", "1766440000.250000000", "3"}}) {
    const Labels l = {{"interface", w.port}};
    EXPECT_EQ(value_of(out.families, "tallix_interface_up", l), w.up) << w.port;
    EXPECT_EQ(value_of(out.families, "tallix_interface_admin_up", l), w.admin) << w.port;
    EXPECT_EQ(value_of(out.families, "tallix_interface_last_change_timestamp_seconds", l), w.changed)
        << w.port;
    EXPECT_EQ(value_of(out.families, "tallix_interface_oper_changes", l), w.changes) << w.port;
  }
  // A port the states do not name has no state series.
  EXPECT_EQ(value_of(out.families, "tallix_interface_up", {{"interface", "Ethernet1/3"}}), "<none>");
  EXPECT_EQ(find_family(out.families, "tallix_interface_oper_changes")->type, MetricType::kCounter);
}

}  // namespace
