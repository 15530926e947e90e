// The public record view read against literal bytes, and its tables checked
// against the library's own record layout.
#include "tallix/records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "tallix/client.h"
#include "wire/messages.h"

namespace {

namespace rec = tallix::wire::rec;

// A list of `count` zeroed records and `extra` spare bytes, with its count field set.
std::vector<uint8_t> list_bytes(uint32_t count, uint32_t header_count, size_t extra = 0) {
  // The count is widened before the multiplication, so 548 * count can't wrap in 32 bits. Two
  // records make 4 + 1096 = 1100 bytes.
  std::vector<uint8_t> b(4 + 548 * size_t{count} + extra, 0);
  // The big-endian count field takes header_count, not count, so a list can claim more or fewer
  // records than it holds.
  b[0] = static_cast<uint8_t>(header_count >> 24);
  b[1] = static_cast<uint8_t>(header_count >> 16);
  b[2] = static_cast<uint8_t>(header_count >> 8);
  b[3] = static_cast<uint8_t>(header_count);
  return b;
}

// A view of the vector's bytes, not a copy: b must outlive the pointer and not be resized
// meanwhile.
const CounterList* as_list(const std::vector<uint8_t>& b) {
  return reinterpret_cast<const CounterList*>(b.data());
}

// Overwrites in place and doesn't grow the vector, so the bytes must end within its size.
void put(std::vector<uint8_t>* b, size_t at, std::initializer_list<uint8_t> bytes) {
  std::copy(bytes.begin(), bytes.end(), b->begin() + static_cast<std::ptrdiff_t>(at));
}

TEST(RecordsView, BigEndianReadsAtAnyAlignment) {
  // b and b + 1 can't both be aligned for 32 bits, so at least one of these reads is unaligned
  // wherever the array lies.
  const uint8_t b[] = {0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  EXPECT_EQ(tallix_be_u16(b + 1), 0x0102u);
  EXPECT_EQ(tallix_be_u32(b + 1), 0x01020304u);
  EXPECT_EQ(tallix_be_u64(b + 1), 0x0102030405060708ull);
  EXPECT_EQ(tallix_be_u32(b), 0xFF010203u);
}

// The interface table names every slot once, in slot order; the VLAN table
// slots 8 to 27; every offset is the slot's and every pair of bytes and
// packets shares its family, kind and direction.
TEST(RecordsView, TablesCoverTheSlotsOfEachKind) {
  struct Case {
    TallixRecordKind kind;
    size_t count;
    uint8_t first_slot;
  };
  for (const Case& c : {Case{TALLIX_RECORD_INTF, 32, 0}, Case{TALLIX_RECORD_VLAN, 20, 8}}) {
    size_t n = 0;
    const TallixCounterDesc* d = tallix_record_counters(c.kind, &n);
    ASSERT_EQ(n, c.count);
    std::set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      SCOPED_TRACE(d[i].name);
      // Rows follow the slots without a gap: the last VLAN row, i = 19, is slot 27.
      EXPECT_EQ(d[i].slot, c.first_slot + i);
      // Slot 0 lies at record byte 36 and each slot takes 8 bytes, so slot 8, the first of the
      // VLAN table, is at 100.
      EXPECT_EQ(d[i].offset, rec::counter_off(d[i].slot));
      EXPECT_EQ(d[i].width, 8u);
      EXPECT_EQ(d[i].unit, i % 2 == 0 ? TALLIX_UNIT_BYTES : TALLIX_UNIT_PACKETS);
      // insert reports false for a name already in the set, so this fails on a duplicate within
      // the table.
      EXPECT_TRUE(names.insert(d[i].name).second);
      // Odd rows are the packets of the bytes row just before, so i - 1 is in range.
      if (i % 2 == 1) {
        EXPECT_STREQ(d[i].family, d[i - 1].family);
        EXPECT_STREQ(d[i].kind, d[i - 1].kind);
        EXPECT_EQ(d[i].direction, d[i - 1].direction);
      }
    }
  }
}

// Spot checks of meanings against the library's slot names: a table that
// shifted by one or swapped a direction would pass the structural test.
TEST(RecordsView, NamedCountersSitAtTheirSlots) {
  struct Case {
    TallixRecordKind kind;
    const char* name;
    size_t slot;
    const char* family;
    const char* kind_label;
    TallixDirection dir;
  };
  // The same slot means different things in the two kinds: slot 8 is l3_ipv6_mcast_bytes_in for an
  // interface and l2_ucast_octets for a VLAN. A lookup therefore needs the right kind along with
  // the name.
  const Case cases[] = {
      {TALLIX_RECORD_INTF, "l3_routed_bytes_in", rec::kL3RoutedBytesIn, "interface", "routed", TALLIX_DIR_IN},
      {TALLIX_RECORD_INTF, "l3_ipv6_mcast_packets_out", rec::kL3Ipv6McastPacketsOut, "interface",
       "ipv6_multicast", TALLIX_DIR_OUT},
      {TALLIX_RECORD_INTF, "l3_mcast_packets_in", rec::kL3McastPacketsIn, "interface", "multicast",
       TALLIX_DIR_IN},
      {TALLIX_RECORD_INTF, "mpls_ucast_bytes_out", rec::kMplsUcastBytesOut, "interface", "mpls_unicast",
       TALLIX_DIR_OUT},
      {TALLIX_RECORD_VLAN, "l2_ucast_octets", rec::kL2UcastOctets, "vlan_l2", "unicast", TALLIX_DIR_NONE},
      {TALLIX_RECORD_VLAN, "l2_unknown_packets", rec::kL2UnknownPackets, "vlan_l2", "unknown",
       TALLIX_DIR_NONE},
      {TALLIX_RECORD_VLAN, "l3_mcast_octets_out", rec::kVlanL3McastOctetsOut, "vlan_l3", "multicast",
       TALLIX_DIR_OUT},
      {TALLIX_RECORD_VLAN, "l3_ucast_packets_in", rec::kVlanL3UcastPacketsIn, "vlan_l3", "unicast",
       TALLIX_DIR_IN},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t n = 0;
    const TallixCounterDesc* d = tallix_record_counters(c.kind, &n);
    const TallixCounterDesc* found = tallix_counter_named(c.kind, c.name);
    ASSERT_NE(found, nullptr);
    // The result must point into the table itself, not to a copy, so found - d is the row number.
    EXPECT_GE(found, d);
    EXPECT_LT(found, d + n);
    EXPECT_EQ(found->slot, c.slot);
    EXPECT_STREQ(found->family, c.family);
    EXPECT_STREQ(found->kind, c.kind_label);
    EXPECT_EQ(found->direction, c.dir);
  }
  // Names are whole: a prefix, a longer name or the other kind's name is no match.
  EXPECT_EQ(tallix_counter_named(TALLIX_RECORD_INTF, "l3_routed_bytes"), nullptr);
  EXPECT_EQ(tallix_counter_named(TALLIX_RECORD_INTF, "l3_routed_bytes_in_"), nullptr);
  EXPECT_EQ(tallix_counter_named(TALLIX_RECORD_INTF, "l2_ucast_octets"), nullptr);
  EXPECT_EQ(tallix_counter_named(TALLIX_RECORD_VLAN, nullptr), nullptr);
  EXPECT_STREQ(tallix_unit_name(TALLIX_UNIT_PACKETS), "packets");
  EXPECT_STREQ(tallix_direction_name(TALLIX_DIR_OUT), "out");
  // No direction is an empty string, not null, so it can be printed as it is.
  EXPECT_STREQ(tallix_direction_name(TALLIX_DIR_NONE), "");
}

TEST(RecordsView, AveragesAreTheEightArraysOfInterfaceRecords) {
  size_t n = 0;
  const TallixAverageDesc* a = tallix_record_averages(TALLIX_RECORD_INTF, &n);
  ASSERT_EQ(n, 8u);
  // The order of the table is pinned too: L3 before MPLS, in before out, bytes before packets.
  const size_t offsets[] = {rec::kAvgL3BytesInOff,    rec::kAvgL3PacketsInOff,   rec::kAvgL3BytesOutOff,
                            rec::kAvgL3PacketsOutOff, rec::kAvgMplsBytesInOff,   rec::kAvgMplsPacketsInOff,
                            rec::kAvgMplsBytesOutOff, rec::kAvgMplsPacketsOutOff};
  for (size_t i = 0; i < n; ++i) EXPECT_EQ(a[i].offset, offsets[i]) << a[i].name;
  EXPECT_STREQ(a[5].name, "avg_mpls_packets_in");
  EXPECT_EQ(a[5].direction, TALLIX_DIR_IN);
  // VLAN records have no averages. n still holds 8 here, so the call has to write the 0.
  tallix_record_averages(TALLIX_RECORD_VLAN, &n);
  EXPECT_EQ(n, 0u);
}

// Fields of record 1 of a two-record list, placed at literal list offsets
// (record 1 starts at list byte 552).
TEST(RecordsView, ReadsEveryFieldOfARecordInAList) {
  // Record 0 stays zero, so a read from the wrong record would show up as 0 in the checks below.
  // Record 1 fills bytes 552 to 1099, the end of the list.
  std::vector<uint8_t> b = list_bytes(2, 2);
  put(&b, 552 + 0, {0x00, 0x00, 0x00, 0x02});  // key_type
  put(&b, 552 + 4, {0x1A, 0x01, 0x00, 0x05});  // key_id
  put(&b, 552 + 32, {0x00, 0x00, 0x00, 0x07});  // result
  put(&b, 552 + 36, {0, 0, 0, 0, 0, 0, 0x01, 0x02});  // slot 0
  // Slot 31 is at 36 + 31 * 8 = 284. Values in both the first and the last byte expose a read that
  // drops half of the counter.
  put(&b, 552 + 284, {0x80, 0, 0, 0, 0, 0, 0, 0x09});  // slot 31
  put(&b, 552 + 328, {0x00, 0x00, 0x01, 0x00});  // last_cleared_sec 256
  put(&b, 552 + 332, {0x3B, 0x9A, 0xC9, 0xFF});  // nsec 999999999
  put(&b, 552 + 336, {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x02, 0x03, 0x04});  // valid_bits
  // avg_l3_packets_in starts at 368 and holds 8-byte values, so index 2 is at 384.
  put(&b, 552 + 368 + 16, {0, 0, 0, 0, 0, 0, 0, 0x2A});  // avg_l3_packets_in[2]
  put(&b, 552 + 536 + 4, {0x00, 0x00, 0x00, 0x64});  // sample_rate[1]

  const CounterList* list = as_list(b);
  ASSERT_EQ(tallix_list_count(list, b.size()), 2u);
  const uint8_t* r = tallix_list_record(list, b.size(), 1);
  ASSERT_EQ(r, b.data() + 552);
  EXPECT_EQ(tallix_record_key_type(r), TALLIX_KEY_INTF);
  EXPECT_EQ(tallix_record_key_id(r), 0x1A010005u);
  EXPECT_EQ(tallix_record_result(r), 7u);
  size_t n = 0;
  const TallixCounterDesc* d = tallix_record_counters(TALLIX_RECORD_INTF, &n);
  EXPECT_EQ(tallix_record_counter(r, &d[0]), 258u);
  EXPECT_EQ(tallix_record_counter(r, &d[31]), 0x8000000000000009ull);
  // An interface record has slots 0 to 31. Slot 32 would fall on 36 + 256 = 292, where the
  // service's own bytes begin, so it reads as 0 and not as a counter.
  EXPECT_EQ(tallix_record_slot(r, 32), 0u);
  EXPECT_EQ(tallix_record_valid_bits(r), 0xDEADBEEF01020304ull);
  const TallixAverageDesc* a = tallix_record_averages(TALLIX_RECORD_INTF, &n);
  EXPECT_EQ(tallix_record_average(r, &a[1], 2), 42u);
  EXPECT_EQ(tallix_record_average(r, &a[1], 3), 0u);
  EXPECT_EQ(tallix_record_sample_rate(r, 1), 100u);
  // There are three rates of 4 bytes from 536 on; index 3 would start at 548, past the end of the
  // record, and gives 0.
  EXPECT_EQ(tallix_record_sample_rate(r, 3), 0u);
  int32_t sec = 0;
  uint32_t nsec = 0;
  // 999,999,999 is the largest nsec that counts as valid, so this time is accepted.
  EXPECT_EQ(tallix_record_last_cleared(r, &sec, &nsec), TALLIX_CLEARED_AT);
  EXPECT_EQ(sec, 256);
  EXPECT_EQ(nsec, 999999999u);
  // The same bytes through the library's exported accessor.
  EXPECT_EQ(tallix_get_mpls_pkts_out_counters(list, 1), 0x8000000000000009ull);
}

// The count and the n-th record never reach past the size the caller gives.
TEST(RecordsView, ListReadsAreBoundedByTheSize) {
  struct Case {
    uint32_t records;  // records the bytes hold
    uint32_t header_count;  // what the count field says
    size_t extra;  // spare bytes after the records
    size_t cut;  // bytes taken off the size given
    uint32_t expect;
  };
  const Case cases[] = {
      {2, 2, 0, 0, 2},  // exact
      {2, 2, 0, 1, 1},  // one byte short: the second record is not whole
      {2, 5, 0, 0, 2},  // the count claims more than the size holds
      {1, 0xFFFFFFFFu, 0, 0, 1},  // a count that would overflow any multiplication
      {2, 1, 100, 0, 1},  // spare bytes beyond the count are not records
      {0, 0, 0, 0, 0},  // an empty list
      {0, 3, 0, 1, 0},  // not even the count fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "records " << c.records << " count " << c.header_count << " cut "
                                    << c.cut);
    std::vector<uint8_t> b = list_bytes(c.records, c.header_count, c.extra);
    // Only the size passed on shrinks; the bytes stay. With two records and a cut of 1 it is 1099,
    // and (1099 - 4) / 548 leaves one whole record.
    const size_t size = b.size() - c.cut;
    // The count is the smaller of the count field and the number of whole records that fit the
    // size.
    EXPECT_EQ(tallix_list_count(as_list(b), size), c.expect);
    for (uint32_t i = 0; i < c.expect; ++i)
      EXPECT_EQ(tallix_list_record(as_list(b), size, i), b.data() + 4 + 548 * i);
    // The index equal to the count gives null, even in the spare-bytes case, where a second
    // record's bytes are really there.
    EXPECT_EQ(tallix_list_record(as_list(b), size, c.expect), nullptr);
  }
  EXPECT_EQ(tallix_list_count(nullptr, 1000), 0u);
  EXPECT_EQ(tallix_list_record(nullptr, 1000, 0), nullptr);
}

TEST(RecordsView, LastClearedTellsNeverValidAndInvalid) {
  struct Case {
    uint8_t sec[4];
    uint8_t nsec[4];
    TallixCleared expect;
    int32_t sec_value;
  };
  // Only zero in both fields means never: 0 s and 1 ns is already a time. A negative second or an
  // nsec of 0x3B9ACA00, one billion, is invalid.
  const Case cases[] = {
      {{0, 0, 0, 0}, {0, 0, 0, 0}, TALLIX_CLEARED_NEVER, 0},
      {{0, 0, 0, 0}, {0, 0, 0, 1}, TALLIX_CLEARED_AT, 0},
      {{0x7F, 0xFF, 0xFF, 0xFF}, {0x3B, 0x9A, 0xC9, 0xFF}, TALLIX_CLEARED_AT, 0x7FFFFFFF},
      {{0, 0, 0, 1}, {0x3B, 0x9A, 0xCA, 0x00}, TALLIX_CLEARED_INVALID, 1},  // 1,000,000,000 ns
      {{0xFF, 0xFF, 0xFF, 0xFF}, {0, 0, 0, 0}, TALLIX_CLEARED_INVALID, -1},
      {{0x80, 0, 0, 0}, {0, 0, 0, 0}, TALLIX_CLEARED_INVALID, INT32_MIN},
  };
  for (const Case& c : cases) {
    uint8_t r[548] = {};
    std::memcpy(r + 328, c.sec, 4);
    std::memcpy(r + 332, c.nsec, 4);
    // 99 is no case's value, so the check below proves that sec is written even for never and
    // invalid. The nsec output may be null.
    int32_t sec = 99;
    EXPECT_EQ(tallix_record_last_cleared(r, &sec, nullptr), c.expect) << c.sec_value;
    EXPECT_EQ(sec, c.sec_value);
  }
}

// The wire's slot names (what the simulated service fills) are the public
// table's counters, slot by slot: an enum out of step with the table names
// the wrong counter here.
TEST(RecordsView, TheWireSlotNamesAreTheTablesCountersSlotBySlot) {
  struct SlotName {
    size_t slot;
    const char* name;
  };
  // Order matters, since entry i is compared with table row i. Slots 0 to 13 count what comes in,
  // 14 to 27 the same seven pairs going out, and 28 to 31 are MPLS.
  const SlotName intf[] = {
      {rec::kL3RoutedBytesIn, "l3_routed_bytes_in"},
      {rec::kL3RoutedPacketsIn, "l3_routed_packets_in"},
      {rec::kL3Ipv4UcastBytesIn, "l3_ipv4_ucast_bytes_in"},
      {rec::kL3Ipv4UcastPacketsIn, "l3_ipv4_ucast_packets_in"},
      {rec::kL3Ipv4McastBytesIn, "l3_ipv4_mcast_bytes_in"},
      {rec::kL3Ipv4McastPacketsIn, "l3_ipv4_mcast_packets_in"},
      {rec::kL3Ipv6UcastBytesIn, "l3_ipv6_ucast_bytes_in"},
      {rec::kL3Ipv6UcastPacketsIn, "l3_ipv6_ucast_packets_in"},
      {rec::kL3Ipv6McastBytesIn, "l3_ipv6_mcast_bytes_in"},
      {rec::kL3Ipv6McastPacketsIn, "l3_ipv6_mcast_packets_in"},
      {rec::kL3UcastBytesIn, "l3_ucast_bytes_in"},
      {rec::kL3UcastPacketsIn, "l3_ucast_packets_in"},
      {rec::kL3McastBytesIn, "l3_mcast_bytes_in"},
      {rec::kL3McastPacketsIn, "l3_mcast_packets_in"},
      {rec::kL3RoutedBytesOut, "l3_routed_bytes_out"},
      {rec::kL3RoutedPacketsOut, "l3_routed_packets_out"},
      {rec::kL3Ipv4UcastBytesOut, "l3_ipv4_ucast_bytes_out"},
      {rec::kL3Ipv4UcastPacketsOut, "l3_ipv4_ucast_packets_out"},
      {rec::kL3Ipv4McastBytesOut, "l3_ipv4_mcast_bytes_out"},
      {rec::kL3Ipv4McastPacketsOut, "l3_ipv4_mcast_packets_out"},
      {rec::kL3Ipv6UcastBytesOut, "l3_ipv6_ucast_bytes_out"},
      {rec::kL3Ipv6UcastPacketsOut, "l3_ipv6_ucast_packets_out"},
      {rec::kL3Ipv6McastBytesOut, "l3_ipv6_mcast_bytes_out"},
      {rec::kL3Ipv6McastPacketsOut, "l3_ipv6_mcast_packets_out"},
      {rec::kL3UcastBytesOut, "l3_ucast_bytes_out"},
      {rec::kL3UcastPacketsOut, "l3_ucast_packets_out"},
      {rec::kL3McastBytesOut, "l3_mcast_bytes_out"},
      {rec::kL3McastPacketsOut, "l3_mcast_packets_out"},
      {rec::kMplsUcastBytesIn, "mpls_ucast_bytes_in"},
      {rec::kMplsUcastPacketsIn, "mpls_ucast_packets_in"},
      {rec::kMplsUcastBytesOut, "mpls_ucast_bytes_out"},
      {rec::kMplsUcastPacketsOut, "mpls_ucast_packets_out"},
  };
  // Row 0 is slot 8 here: slots 8 to 15 are the four L2 pairs without a direction, 16 to 27 the L3
  // pairs, in before out. Multicast comes before unicast in L3, unlike in the interface table.
  const SlotName vlan[] = {
      {rec::kL2UcastOctets, "l2_ucast_octets"},
      {rec::kL2UcastPackets, "l2_ucast_packets"},
      {rec::kL2McastOctets, "l2_mcast_octets"},
      {rec::kL2McastPackets, "l2_mcast_packets"},
      {rec::kL2BcastOctets, "l2_bcast_octets"},
      {rec::kL2BcastPackets, "l2_bcast_packets"},
      {rec::kL2UnknownOctets, "l2_unknown_octets"},
      {rec::kL2UnknownPackets, "l2_unknown_packets"},
      {rec::kVlanL3RoutedOctetsIn, "l3_routed_octets_in"},
      {rec::kVlanL3RoutedPacketsIn, "l3_routed_packets_in"},
      {rec::kVlanL3RoutedOctetsOut, "l3_routed_octets_out"},
      {rec::kVlanL3RoutedPacketsOut, "l3_routed_packets_out"},
      {rec::kVlanL3McastOctetsIn, "l3_mcast_octets_in"},
      {rec::kVlanL3McastPacketsIn, "l3_mcast_packets_in"},
      {rec::kVlanL3McastOctetsOut, "l3_mcast_octets_out"},
      {rec::kVlanL3McastPacketsOut, "l3_mcast_packets_out"},
      {rec::kVlanL3UcastOctetsIn, "l3_ucast_octets_in"},
      {rec::kVlanL3UcastPacketsIn, "l3_ucast_packets_in"},
      {rec::kVlanL3UcastOctetsOut, "l3_ucast_octets_out"},
      {rec::kVlanL3UcastPacketsOut, "l3_ucast_packets_out"},
  };
  auto check = [](TallixRecordKind kind, const SlotName* names, size_t n) {
    size_t count = 0;
    const TallixCounterDesc* table = tallix_record_counters(kind, &count);
    // ASSERT_EQ returns from the lambda alone, so a wrong count skips this table's rows, which
    // might not exist, and the other table is still checked.
    ASSERT_EQ(count, n);
    for (size_t i = 0; i < n; ++i) {
      EXPECT_STREQ(table[i].name, names[i].name) << "table row " << i;
      EXPECT_EQ(table[i].slot, names[i].slot) << names[i].name;
    }
  };
  check(TALLIX_RECORD_INTF, intf, std::size(intf));
  check(TALLIX_RECORD_VLAN, vlan, std::size(vlan));
  EXPECT_EQ(std::size(vlan), rec::kVlanSlotCount);
}

TEST(RecordsView, TheStampIsReadOnlyInTheLayoutItKnows) {
  // The service's own bytes open at 292: layout word, then the sample's
  // service time at +8 and the service's start at +24.
  const uint8_t sample[8] = {0, 0, 0, 0x12, 0x34, 0x56, 0x78, 0x9A};
  const uint8_t run[8] = {0x17, 0x6B, 0, 0, 0, 0, 0, 0x01};
  for (const uint8_t layout : {0, 1, 2, 0xFF}) {
    uint8_t r[548] = {};
    // The layout word is big-endian and its low byte is at 295, so this sets the word to the
    // layout value.
    r[292 + 3] = layout;
    std::memcpy(r + 292 + 8, sample, 8);
    std::memcpy(r + 292 + 24, run, 8);
    // The sevens show that an unknown layout writes zeros to both fields rather than leaving them,
    // though the time bytes are in the record.
    TallixRecordStamp st{7, 7};
    const int known = tallix_record_stamp(r, &st);
    EXPECT_EQ(known, layout == 1 ? 1 : 0) << int{layout};
    EXPECT_EQ(st.sample_ns, layout == 1 ? 0x123456789Au : 0u) << int{layout};
    EXPECT_EQ(st.run_ns, layout == 1 ? 0x176B000000000001u : 0u) << int{layout};
  }
}

// A get-next reply: 53 header bytes, one VLAN record.
TEST(RecordsView, ReplyHeaderGivesTheWalkPosition) {
  // Records start at byte 53, an odd offset, so their 4- and 8-byte fields are not aligned and the
  // reads must cope with that. The whole reply is 601 bytes.
  std::vector<uint8_t> reply(53 + 548, 0);
  put(&reply, 4, {0x00, 0x00, 0x00, 0x00});  // result
  put(&reply, 12, {0x41, 0x8D, 0x00, 0x0C});  // walk_status: last
  put(&reply, 20, {0x00, 0x00, 0x0F, 0xA0});  // next_key_id 4000
  put(&reply, 49, {0x00, 0x00, 0x00, 0x01});  // count
  put(&reply, 53 + 4, {0x00, 0x00, 0x00, 0x0A});  // record 0: VLAN 10

  TallixReplyHeader h{};
  ASSERT_EQ(tallix_reply_header(reply.data(), reply.size(), &h), 0);
  EXPECT_EQ(h.result, 0u);
  EXPECT_EQ(h.walk_status, TALLIX_E_NO_MORE);
  EXPECT_EQ(h.next_key_id, 4000u);
  EXPECT_EQ(h.count, 1u);
  EXPECT_TRUE(tallix_reply_walk_ends(&h));
  size_t size = 0;
  // No size goes in: it is worked out from the header's count, 53 + 1 * 548 = 601, so the header
  // must be whole before this call.
  ASSERT_EQ(tallix_reply_copy_size(reply.data(), &size), 0);
  EXPECT_EQ(size, 601u);
  const uint8_t* r = tallix_reply_record(reply.data(), size, 0);
  ASSERT_EQ(r, reply.data() + 53);
  EXPECT_EQ(tallix_record_key_id(r), 10u);

  // Not the last step: the walk goes on at next_key_id.
  put(&reply, 12, {0, 0, 0, 0});
  // h is a decoded copy, so it has to be filled again after each change of the bytes.
  tallix_reply_header(reply.data(), reply.size(), &h);
  EXPECT_FALSE(tallix_reply_walk_ends(&h));
  // Here walk_status stays 0 and the result alone says no more, which ends the walk too.
  put(&reply, 4, {0x41, 0x8D, 0x00, 0x0C});
  tallix_reply_header(reply.data(), reply.size(), &h);
  EXPECT_TRUE(tallix_reply_walk_ends(&h));
}

TEST(RecordsView, ReplyReadsAreBoundedBySizeAndCount) {
  std::vector<uint8_t> reply(53 + 2 * 548, 0);
  put(&reply, 49, {0x00, 0x00, 0x00, 0x03});  // claims three records, holds two
  TallixReplyHeader h{};
  h.count = 77;
  // One byte short of the 53-byte header: the call fails and leaves h as it was, as the 77 shows.
  EXPECT_EQ(tallix_reply_header(reply.data(), 52, &h), -1);
  EXPECT_EQ(h.count, 77u);
  EXPECT_EQ(tallix_reply_header(nullptr, 600, &h), -1);
  // Record 1 ends at 53 + 2 * 548 = 1149, exactly the size, so it is whole; a size one byte
  // smaller refuses it.
  EXPECT_NE(tallix_reply_record(reply.data(), reply.size(), 1), nullptr);
  EXPECT_EQ(tallix_reply_record(reply.data(), reply.size(), 2), nullptr);
  EXPECT_EQ(tallix_reply_record(reply.data(), reply.size() - 1, 1), nullptr);
  put(&reply, 49, {0x00, 0x00, 0x00, 0x01});  // the count bounds too
  EXPECT_EQ(tallix_reply_record(reply.data(), reply.size(), 1), nullptr);
  EXPECT_EQ(tallix_reply_record(reply.data(), 52, 0), nullptr);
}

}  // namespace
