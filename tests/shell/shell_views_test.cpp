// Rates from two samples, human units, and records as JSON.
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "messages.h"
#include "rates.h"
#include "record_json.h"
#include "sparkline.h"
#include "summary_views.h"
#include "units.h"
#include "wire/messages.h"

namespace sh = tallix::shell;
namespace t = tallix::test;
namespace rec = tallix::wire::rec;
namespace p = tallix::platform;
using std::chrono::nanoseconds;
using std::chrono::seconds;

namespace {

constexpr uint64_t kMax = UINT64_MAX;

// Braces fill the fields in order, so a row that ends at `expected` leaves after_wall_ns at 0, and
// an `expected` that ends at `restarted` leaves `known` at its default. A snapshot lists bytes and
// packets in, bytes and packets out, then the clear stamp's seconds and nanoseconds.
struct RateCase {
  const char* what;
  sh::TrafficSnapshot before, after;
  nanoseconds elapsed;
  sh::TrafficRates expected;
  int64_t after_wall_ns = 0;  // when the later sample was taken; 0: not known
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in RateCase's namespace;
// without it a parameter prints as raw bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.what; }

class Rates : public ::testing::TestWithParam<RateCase> {};

// `restarted` and `known` are checked apart because they vary apart: a clear that can be dated
// gives real rates with `restarted` set, one that cannot gives zeros with `known` false.
TEST_P(Rates, FromTwoSamples) {
  const RateCase& c = GetParam();
  const sh::TrafficRates r = sh::traffic_rates(c.before, c.after, c.elapsed, c.after_wall_ns);
  EXPECT_EQ(r.bits_in_per_sec, c.expected.bits_in_per_sec) << c.what;
  EXPECT_EQ(r.packets_in_per_sec, c.expected.packets_in_per_sec) << c.what;
  EXPECT_EQ(r.bits_out_per_sec, c.expected.bits_out_per_sec) << c.what;
  EXPECT_EQ(r.packets_out_per_sec, c.expected.packets_out_per_sec) << c.what;
  EXPECT_EQ(r.restarted, c.expected.restarted) << c.what;
  EXPECT_EQ(r.known, c.expected.known) << c.what;
}

// Signed 64-bit like after_wall_ns: 1700000000 * kSec is 1.7e18, below the limit of about 9.2e18.
constexpr int64_t kSec = 1000000000;

// After a clear the later counters count whole, over the shorter of the interval and the time
// since the clear. Half-way case: 100 bytes * 8 / 0.5 s = 1600. Grown counters: 900 * 8 = 7200,
// not (900 - 100) * 8 = 6400. The old stamp lies 8 s back but the interval is 1 s, so 7200 again.
// Without a stamp, wrapping subtraction would make 61 bytes of kMax - 10 to 50, yet no figure is
// expected.
INSTANTIATE_TEST_SUITE_P(
    Samples, Rates,
    ::testing::Values(
        RateCase{"steady traffic",
                 {1000, 10, 2000, 20},
                 {2000, 20, 4000, 40},
                 seconds(1),
                 {8000, 10, 16000, 20, false}},
        RateCase{"over two seconds", {0, 0, 0, 0}, {1000, 10, 0, 0}, seconds(2), {4000, 5, 0, 0, false}},
        RateCase{"a clear half-way through: what came since, over the time since",
                 {5000000, 50000, 5000000, 50000, 0, 0},
                 {100, 1, 200, 2, 1700000000, 0},
                 seconds(2),
                 {1600, 2, 3200, 4, true},
                 1700000000 * kSec + kSec / 2},
        RateCase{"a clear stamp later than the sample's clock: no figure",
                 {5000000, 50000, 5000000, 50000, 0, 0},
                 {100, 1, 200, 2, 1700000000, 5},
                 seconds(1),
                 {0, 0, 0, 0, true, false},
                 1700000000 * kSec},
        RateCase{"a clear on a clock not the wall's: no figure",
                 {5000000, 50000, 5000000, 50000, 0, 0},
                 {100, 1, 200, 2, 1700000000, 5},
                 seconds(1),
                 {0, 0, 0, 0, true, false}},
        RateCase{"a new clear stamp even though the counters grew",
                 {100, 1, 100, 1, 1700000000, 0},
                 {900, 9, 900, 9, 1700000001, 0},
                 seconds(1),
                 {7200, 9, 7200, 9, true},
                 1700000002 * kSec},
        RateCase{"a clear stamp older than the interval counts over the interval",
                 {100, 1, 100, 1, 1700000000, 0},
                 {900, 9, 900, 9, 1700000001, 0},
                 seconds(1),
                 {7200, 9, 7200, 9, true},
                 1700000009 * kSec},
        RateCase{"a counter that went down without a stamp: no figure",
                 {kMax - 10, 5, 0, 0},
                 {50, 6, 0, 0},
                 seconds(1),
                 {0, 0, 0, 0, true, false},
                 1700000000 * kSec},
        RateCase{"64-bit deltas near the top",
                 {kMax - 1000, 0, 0, 0},
                 {kMax, 0, 0, 0},
                 seconds(1),
                 {8000, 0, 0, 0, false}},
        RateCase{"a huge delta saturates instead of wrapping",
                 {0, 0, 0, 0},
                 {kMax, kMax, 0, 0},
                 nanoseconds(1),
                 {kMax, kMax, 0, 0, false}},
        RateCase{"no time passed", {0, 0, 0, 0}, {1000, 1, 0, 0}, nanoseconds(0), {0, 0, 0, 0, false}}));

TEST(Units, HumanCountsSpeedsAndShares) {
  // Three significant digits, with the decimals settled after rounding: 9995 rounds to 10.00k and
  // so reads 10.0k, and 999500 moves on to 1.00M rather than 1000k. Ties go to the even digit,
  // which is why the summary test below expects 812500000 as 812M and 1625000000 as 1.62G.
  const std::pair<uint64_t, const char*> counts[] = {{0, "0"},
                                                     {999, "999"},
                                                     {1000, "1.00k"},
                                                     {1234, "1.23k"},
                                                     {12345, "12.3k"},
                                                     {123456, "123k"},
                                                     {999499, "999k"},
                                                     {999500, "1.00M"},
                                                     {1234567890, "1.23G"},
                                                     {kMax, "18.4E"},
                                                     // Where two decimals become one, and one becomes none.
                                                     {9949, "9.95k"},
                                                     {9950, "9.95k"},
                                                     {9994, "9.99k"},
                                                     {9995, "10.0k"},
                                                     {99949, "99.9k"},
                                                     {99950, "100k"}};
  for (const auto& [v, text] : counts) EXPECT_EQ(sh::human(v), text) << v;
  // Speeds drop the trailing zeros that human() keeps: 10G, not 10.0G, while 2.5G keeps its digit.
  EXPECT_EQ(sh::human_speed(10000000000ull), "10G");
  EXPECT_EQ(sh::human_speed(100000000000ull), "100G");
  EXPECT_EQ(sh::human_speed(25000000000ull), "25G");
  EXPECT_EQ(sh::human_speed(100000000ull), "100M");
  EXPECT_EQ(sh::human_speed(2500000000ull), "2.5G");
  EXPECT_EQ(sh::percent(5000000000ull, 10000000000ull), "50.0%");
  EXPECT_EQ(sh::percent(1, 3), "33.3%");
  // A whole of 0 has no share, so the result is a dash and not a division by zero.
  EXPECT_EQ(sh::percent(1, 0), "-");
}

TEST(RecordJson, InterfaceRecordHasEveryFieldByName) {
  t::Record r;
  // Slot n gets the value 1000 + n, so each counter check below pins its name to one slot.
  r.key(TALLIX_KEY_INTF, 0x1A010005).counters_from(1000).last_cleared(-5, 7).valid_bits(0xFF);
  // The values differ by index and by array, so a swapped element or a neighbouring average would
  // show: index 1 is 11, 21 and 31 in the three arrays.
  for (size_t k = 0; k < 3; ++k) {
    r.average(rec::kAvgL3BytesInOff, k, 10 + k).average(rec::kAvgMplsPacketsOutOff, k, 20 + k);
    r.sample_rate(k, static_cast<uint32_t>(30 + k));
  }
  const auto j = sh::record_json(r.bytes().data(), sh::RecordView::kInterface);
  EXPECT_EQ(j["key_type"], TALLIX_KEY_INTF);
  EXPECT_EQ(j["key_id"], 0x1A010005u);
  EXPECT_EQ(j["result"], 0u);
  EXPECT_EQ(j["l3_routed_bytes_in"], 1000u + rec::kL3RoutedBytesIn);
  EXPECT_EQ(j["l3_ipv6_mcast_packets_in"], 1000u + rec::kL3Ipv6McastPacketsIn);
  EXPECT_EQ(j["l3_ucast_bytes_out"], 1000u + rec::kL3UcastBytesOut);
  EXPECT_EQ(j["mpls_ucast_packets_out"], 1000u + rec::kMplsUcastPacketsOut);
  // The seconds are signed; read as unsigned 32-bit, -5 would come out as 4294967291.
  EXPECT_EQ(j["last_cleared_sec"], -5);
  EXPECT_EQ(j["last_cleared_nsec"], 7u);
  EXPECT_EQ(j["valid_bits"], 255u);
  EXPECT_EQ(j["avg_l3_bytes_in"], nlohmann::json::array({10, 11, 12}));
  EXPECT_EQ(j["avg_mpls_packets_out"], nlohmann::json::array({20, 21, 22}));
  EXPECT_EQ(j["sample_rate"], nlohmann::json::array({30, 31, 32}));
  // 32 slots by name, each once: the values 1000..1031 all appear.
  std::set<uint64_t> seen;
  // The set keeps distinct values, so with 32 names, two that read one slot would leave it short.
  // The range passes over the other fields: valid_bits is 255, last_cleared_sec is negative and
  // the averages are arrays.
  for (const auto& [name, v] : j.items())
    if (v.is_number_unsigned() && v.get<uint64_t>() >= 1000 && v.get<uint64_t>() < 1032)
      seen.insert(v.get<uint64_t>());
  EXPECT_EQ(seen.size(), 32u);
}

TEST(RecordJson, VlanRecordUsesTheVlanView) {
  t::Record r;
  // Counting from 0 makes a slot's value its own number: l2_ucast_octets is slot 8,
  // l3_ucast_packets_out slot 27. The single counter is set last so that the fill does not
  // overwrite it.
  r.key(TALLIX_KEY_VLAN, 20).counters_from(0).counter(rec::kVlanL3McastOctetsOut, kMax);
  const auto j = sh::record_json(r.bytes().data(), sh::RecordView::kVlan);
  EXPECT_EQ(j["vlan_id"], 20u);
  EXPECT_EQ(j["l2_ucast_octets"], 8u);
  EXPECT_EQ(j["l3_ucast_packets_out"], 27u);
  EXPECT_EQ(j["l3_mcast_octets_out"], kMax);  // numbers as numbers, all 64 bits
  EXPECT_FALSE(j.contains("l3_routed_bytes_in"));
}

// Builds the list in wire form, a 4-byte count and then the records end to end. Only the count's
// last byte is written, so a sample can hold at most 255 records. The wall time is left unset: a
// clear in such a sample cannot be dated until the test fills in wall_ns.
sh::Sample sample_of(std::vector<t::Record> records, nanoseconds at) {
  t::Bytes list(4, 0);
  list[3] = static_cast<uint8_t>(records.size());
  for (const auto& r : records) list.insert(list.end(), r.bytes().begin(), r.bytes().end());
  sh::Sample s;
  s.at = at;
  s.records.append_list(list.data());
  return s;
}

// A port whose traffic in is `bytes_in` and `pkts_in` as IF-MIB counts it:
// a quarter of the bytes and a fifth of the packets are MPLS, a tenth of the
// packets multicast; out is half of in, split alike. The routed packet
// slots hold a figure the tables must not show.
t::Record port_record(uint32_t if_index, uint64_t bytes_in, uint64_t pkts_in, int32_t cleared = 0) {
  t::Record r;
  r.key(TALLIX_KEY_INTF, if_index);
  const auto direction = [&r](size_t routed_bytes, size_t ucast_pkts, size_t mcast_pkts, size_t mpls_bytes,
                              size_t mpls_pkts, uint64_t bytes, uint64_t pkts) {
    // The largest part is what remains after the others, so the parts add up to the total whatever
    // integer division drops: 10 packets become 2 MPLS, 1 multicast and 7 unicast.
    r.counter(routed_bytes, bytes - bytes / 4).counter(mpls_bytes, bytes / 4);
    r.counter(ucast_pkts, pkts - pkts / 5 - pkts / 10)
        .counter(mcast_pkts, pkts / 10)
        .counter(mpls_pkts, pkts / 5);
    // The slot after the routed bytes holds the routed packets. If the tables added it in, the
    // first port's packets_in would be 1500007 instead of 1500000.
    r.counter(routed_bytes + 1, 7);
  };
  direction(rec::kL3RoutedBytesIn, rec::kL3UcastPacketsIn, rec::kL3McastPacketsIn, rec::kMplsUcastBytesIn,
            rec::kMplsUcastPacketsIn, bytes_in, pkts_in);
  direction(rec::kL3RoutedBytesOut, rec::kL3UcastPacketsOut, rec::kL3McastPacketsOut, rec::kMplsUcastBytesOut,
            rec::kMplsUcastPacketsOut, bytes_in / 2, pkts_in / 2);
  if (cleared != 0) r.last_cleared(cleared, 0);
  return r;
}

TEST(InterfaceSummary, OneLinePerPortWithRatesAndAClearMarked) {
  const sh::PortTable ports = {{0x1A010001, p::kIfTypeEthernet, "Ethernet1/1", 10000000000ull},
                               {0x1A010002, p::kIfTypeEthernet, "Ethernet1/2", 100000000000ull}};
  // The samples are 1 s apart, so a delta is a rate: the first port gains 625000000 bytes, times 8
  // is 5.00G, half of its 10G.
  const auto a = sample_of({port_record(0x1A010001, 1000000000, 1000000), port_record(0x1A010002, 5000, 50)},
                           seconds(10));
  auto b =
      sample_of({port_record(0x1A010001, 1625000000, 1500000), port_record(0x1A010002, 1000, 10, 1700000000)},
                seconds(11));
  // The switch told the first port's state (shut down), not the second's.
  b.states = {IfidxPortState{0x1A010001, 0, 0, 1, 0, 0, 0, 0}};
  // The whole text is compared, so column widths and footnotes count too. The cleared port keeps
  // its totals, 1.00k bytes and 10 packets; only its rates and use turn to dashes, as no wall time
  // dates the clear.
  EXPECT_EQ(
      sh::interface_summary_text(ports, a, b),
      "Interface        State       Speed  In bytes   In pkts Out bytes  Out pkts  In bit/s  In pkt/s "
      "Out bit/s Out pkt/s  In use Out use\n"
      "Ethernet1/1      disabled      10G     1.62G     1.50M      812M      750k     5.00G      500k     "
      "2.50G      250k   50.0%   25.0%\n"
      "Ethernet1/2      -            100G     1.00k        10       500         5         -         -     "
      "    -         -       -       - *\n"
      "Rates (bits and packets per second) over 1.0 s. * cleared between the samples: rates count from "
      "the clear"
      " (- when its time is not known).\n"
      "Bytes and packets: routed (IPv4 + IPv6) + MPLS, as IF-MIB's ifHC* counters; the service counts "
      "no errors or discards.\n");
  const auto j = nlohmann::json::parse(sh::interface_summary_json(ports, a, b));
  EXPECT_EQ(j["interval_ns"], 1000000000);
  ASSERT_EQ(j["interfaces"].size(), 2u);
  EXPECT_EQ(j["interfaces"][0]["name"], "Ethernet1/1");
  // This is the slot itself, three quarters of the bytes or 1218750000; `traffic` below adds the
  // MPLS quarter back.
  EXPECT_EQ(j["interfaces"][0]["l3_routed_bytes_in"], 1625000000u - 1625000000u / 4);
  // The row's figures, as the table shows them.
  EXPECT_EQ(j["interfaces"][0]["traffic"], nlohmann::json({{"bytes_in", 1625000000u},
                                                           {"packets_in", 1500000u},
                                                           {"bytes_out", 812500000u},
                                                           {"packets_out", 750000u}}));
  EXPECT_EQ(j["interfaces"][0]["rates"]["bits_in_per_sec"], 5000000000u);
  EXPECT_EQ(j["interfaces"][0]["rates"]["utilisation_in_pct"], 50.0);
  // Null and not 0, so that an unknown rate cannot pass for an idle port.
  EXPECT_TRUE(j["interfaces"][1]["rates"]["bits_in_per_sec"].is_null());
  EXPECT_EQ(j["interfaces"][1]["rates"]["restarted"], true);
  // With the wall time of the samples known, the cleared port's rate counts
  // over the quarter second since its clear.
  auto a2 = a;
  auto b2 = b;
  // The wall times are 1 s apart, as `at` is. The later one is 0.25 s past the clear, so the
  // second port makes 1000 bytes * 8 / 0.25 s = 32000, while the first still counts over the full
  // second.
  a2.wall_ns = 1699999999 * kSec + kSec / 4;
  b2.wall_ns = 1700000000 * kSec + kSec / 4;
  const auto j2 = nlohmann::json::parse(sh::interface_summary_json(ports, a2, b2));
  EXPECT_EQ(j2["interfaces"][1]["rates"]["bits_in_per_sec"], 32000u);
  EXPECT_EQ(j2["interfaces"][0]["rates"]["bits_in_per_sec"], 5000000000u);
}

TEST(Sparkline, ScaledToTheLargestOldestFirstPaddedOnTheLeft) {
  struct Case {
    std::vector<uint64_t> values;
    bool unicode;
    // The width is eight characters, not bytes: the unicode drawing has five blanks and three
    // marks of three UTF-8 bytes each, 14 bytes in all.
    const char* drawn;
  };
  const Case cases[] = {
      {{}, false, "        "},
      {{0, 0}, false, "      __"},
      {{1, 2, 3, 4, 5, 6, 7, 8}, false, "_.-:=+*#"},
      {{8, 4, 0}, false, "     #:_"},
      {{5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 1}, false, "#######."},  // the oldest beyond the width drop out
      {{0, UINT64_MAX}, false, "      _#"},  // no overflow at the top
      {{0, 7, 14}, true, "     \u2581\u2584\u2588"},
  };
  // The drawings follow v * 7 / largest, rounded down, over eight marks: 4 of 8 gives 28 / 8 = 3,
  // the fourth mark, and 1 of 5 gives 7 / 5 = 1, the second. With UINT64_MAX that product would
  // not fit 64 bits, and with all zeros the divisor would be 0, so both have a case.
  for (const auto& c : cases) EXPECT_EQ(sh::sparkline(c.values, c.unicode), c.drawn) << c.drawn;
}

}  // namespace
