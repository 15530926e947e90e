/*
 * Prints one interface counter record to standard output, in a full or an SNMP layout. Tables pair
 * each printf format with the place of its value, and small loops walk them and load the values
 * from the record's bytes. Both layouts share the L3 tables, the last-cleared line and the valid
 * bits but order them differently, and the SNMP layout leaves out the MPLS lines. The record's
 * length is not passed in, so callers must supply a whole record.
 */
#include "support/public_api.h"

#include "handlers/intf_record_print.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "wire/messages.h"

namespace tallix::handlers {

namespace {

namespace rec = tallix::wire::rec;

// The format must take exactly one unsigned long long. The slot is a counter's index, not a byte
// offset; print_counters converts it with counter_off.
struct CounterLine {
  const char* format;
  size_t slot;
};

// The L3 lines of both forms, in the order the operator reads them (not the
// order of the slots).
constexpr CounterLine kL3Lines[] = {
    {"L3 Routed bytes in              :%llu \n", rec::kL3RoutedBytesIn},
    {"L3 Routed packets in            :%llu \n", rec::kL3RoutedPacketsIn},
    {"L3 unicast bytes in             :%llu \n", rec::kL3UcastBytesIn},
    {"L3 unicast packets in           :%llu \n", rec::kL3UcastPacketsIn},
    {"L3 multicast bytes in           :%llu \n", rec::kL3McastBytesIn},
    {"L3 multicast packets in         :%llu \n", rec::kL3McastPacketsIn},
    {"L3 IPv4 unicast bytes in        :%llu \n", rec::kL3Ipv4UcastBytesIn},
    {"L3 IPv4 unicast packets in      :%llu \n", rec::kL3Ipv4UcastPacketsIn},
    {"L3 IPv4 multicast bytes in      :%llu \n", rec::kL3Ipv4McastBytesIn},
    {"L3 IPv4 multicast packets in    :%llu \n", rec::kL3Ipv4McastPacketsIn},
    {"L3 IPv6 unicast bytes in        :%llu \n", rec::kL3Ipv6UcastBytesIn},
    {"L3 IPv6 unicast packets in      :%llu \n", rec::kL3Ipv6UcastPacketsIn},
    {"L3 IPv6 multicast bytes in      :%llu \n", rec::kL3Ipv6McastBytesIn},
    {"L3 IPv6 multicast packets in    :%llu \n", rec::kL3Ipv6McastPacketsIn},
    {"L3 Routed bytes out             :%llu \n", rec::kL3RoutedBytesOut},
    {"L3 Routed packets out           :%llu \n", rec::kL3RoutedPacketsOut},
    {"L3 unicast bytes out            :%llu \n", rec::kL3UcastBytesOut},
    {"L3 unicast packets out          :%llu \n", rec::kL3UcastPacketsOut},
    {"L3 multicast bytes out          :%llu \n", rec::kL3McastBytesOut},
    {"L3 multicast packets out        :%llu \n", rec::kL3McastPacketsOut},
    {"L3 IPv4 unicast bytes out       :%llu \n", rec::kL3Ipv4UcastBytesOut},
    {"L3 IPv4 unicast packets out     :%llu \n", rec::kL3Ipv4UcastPacketsOut},
    {"L3 IPv4 multicast bytes out     :%llu \n", rec::kL3Ipv4McastBytesOut},
    {"L3 IPv4 multicast packets out   :%llu \n", rec::kL3Ipv4McastPacketsOut},
    {"L3 IPv6 unicast bytes out       :%llu \n", rec::kL3Ipv6UcastBytesOut},
    {"L3 IPv6 unicast packets out     :%llu \n", rec::kL3Ipv6UcastPacketsOut},
    {"L3 IPv6 multicast bytes out     :%llu \n", rec::kL3Ipv6McastBytesOut},
    {"L3 IPv6 multicast packets out   :%llu \n", rec::kL3Ipv6McastPacketsOut},
};

// Packets before bytes.
constexpr CounterLine kMplsLines[] = {
    {"MPLS unicast packets in                :%llu \n", rec::kMplsUcastPacketsIn},
    {"MPLS unicast bytes   in                :%llu \n", rec::kMplsUcastBytesIn},
    {"MPLS unicast packets out                :%llu \n", rec::kMplsUcastPacketsOut},
    {"MPLS unicast bytes   out                :%llu \n", rec::kMplsUcastBytesOut},
};

// Compares counts only: the 28 L3 lines and 4 MPLS lines must add up to kCounterSlots. A slot
// listed twice in place of another still compiles, so check the slots themselves when editing a
// table.
static_assert(std::size(kL3Lines) + std::size(kMplsLines) == rec::kCounterSlots,
              "a line for every counter of the interface view");

// Unlike a counter's slot, array_off names a whole array of averages, from which avg_off picks the
// value for one sampling slot.
struct AverageLine {
  const char* format;
  size_t array_off;
};

constexpr AverageLine kL3AverageLines[] = {
    {"L3 average bytes in             :%llu \n", rec::kAvgL3BytesInOff},
    {"L3 average packets in           :%llu \n", rec::kAvgL3PacketsInOff},
    {"L3 average bytes out            :%llu \n", rec::kAvgL3BytesOutOff},
    {"L3 average packets out          :%llu \n", rec::kAvgL3PacketsOutOff},
};

constexpr AverageLine kMplsAverageLines[] = {
    {"MPLS average bytes in             :%llu \n", rec::kAvgMplsBytesInOff},
    {"MPLS average packets in           :%llu \n", rec::kAvgMplsPacketsInOff},
    {"MPLS average bytes out            :%llu \n", rec::kAvgMplsBytesOutOff},
    {"MPLS average packets out          :%llu \n", rec::kAvgMplsPacketsOutOff},
};

// The loads go through the wire helpers because a record has no particular alignment. The return
// type matches %llu even where uint64_t is unsigned long.
unsigned long long u64_at(const uint8_t* record, size_t off) { return wire::load_u64(record + off); }
unsigned u32_at(const uint8_t* record, size_t off) { return wire::load_u32(record + off); }

// N is deduced from the table, so adding a line to a table needs no change here.
template <size_t N>
void print_counters(const uint8_t* record, const CounterLine (&lines)[N]) {
  for (const auto& line : lines) std::printf(line.format, u64_at(record, rec::counter_off(line.slot)));
}

// Prints the averages of sampling slot k alone; k must be below kSamplingSlots.
template <size_t N>
void print_averages(const uint8_t* record, const AverageLine (&lines)[N], size_t k) {
  for (const auto& line : lines) std::printf(line.format, u64_at(record, rec::avg_off(line.array_off, k)));
}

void print_last_cleared(const uint8_t* record) {
  // The seconds are reread as signed, so 0xffffffff on the wire means -1.
  const auto sec = static_cast<int32_t>(wire::load_u32(record + rec::kLastClearedSecOff));
  const uint32_t nsec = wire::load_u32(record + rec::kLastClearedNsecOff);
  // Both parts must be zero to mean never. Zero seconds with a small non-zero nsec goes on to
  // print 00:00:00.
  if (sec == 0 && nsec == 0) {
    std::puts("Counters last cleared Timestamp :never ");
    return;
  }
  char text[kLastClearedTextLen];
  last_cleared_text(sec, nsec, text, sizeof text);
  std::printf("Counters last cleared Timestamp :%s \n", text);
}

void print_valid_bits(const uint8_t* record) {
  std::printf("Valid bits                      :0x%llx \n", u64_at(record, rec::kValidBitsOff));
}

}  // namespace

// Nanoseconds are only range-checked and do not appear in the text. For example, 90061 seconds
// leave 90061 % 86400 = 3661, which gives 01:01:01, and -90061 gives -01:01:01.
void last_cleared_text(int32_t sec, uint32_t nsec, char* text, size_t size) {
  if (nsec > rec::kMaxNsec) {
    std::snprintf(text, size, "%s", "bad-nsec");
    return;
  }
  size_t pos = 0;
  // The magnitude in 64 bits, so that -2147483648 has one too.
  int64_t seconds = sec;
  // The sign is written first and the magnitude formatted after it, so -1 becomes -00:00:01 and
  // not 23:59:59 of the day before.
  if (seconds < 0) {
    text[pos++] = '-';
    seconds = -seconds;
  }
  // Only the time of day: whole days drop out. Worked out here rather than
  // by gmtime, whose time_t is 32 bits on some hosts and cannot hold 2^31.
  const auto of_day = static_cast<unsigned>(seconds % 86400);
  // The value formatted is below 86400, so the text is 8 characters plus the NUL and fits.
  char hms[16];
  std::snprintf(hms, sizeof hms, "%02u:%02u:%02u", of_day / 3600, of_day / 60 % 60, of_day % 60);
  // The strict comparison keeps a byte for the NUL: a 20-byte buffer with a sign leaves 19, more
  // than the 8 needed. If the time does not fit, the text ends after the sign, or is empty without
  // one.
  if (size - pos > std::strlen(hms)) {
    std::memcpy(text + pos, hms, std::strlen(hms) + 1);
  } else {
    text[pos] = '\0';
  }
}

void print_record_full(const uint8_t* record) {
  std::printf("if_index: 0x%x\n", u32_at(record, rec::kKeyIdOff));
  print_counters(record, kL3Lines);
  print_counters(record, kMplsLines);
  // Slots are shown to the operator from 1, so k = 0 prints as Sample rate 1, ahead of the
  // averages it belongs to.
  for (size_t k = 0; k < rec::kSamplingSlots; ++k) {
    std::printf("Sample rate %d                  :%u \n", static_cast<int>(k + 1),
                u32_at(record, rec::sample_rate_off(k)));
    print_averages(record, kL3AverageLines, k);
    print_averages(record, kMplsAverageLines, k);
    std::putchar('\n');
  }
  print_last_cleared(record);
  print_valid_bits(record);
}

void print_record_snmp(const uint8_t* record) {
  std::printf("if_index SNMP: 0x%x\n", u32_at(record, rec::kKeyIdOff));
  print_counters(record, kL3Lines);
  // In this layout the last-cleared line comes before the averages, not after them.
  print_last_cleared(record);
  for (size_t k = 0; k < rec::kSamplingSlots; ++k) {
    print_averages(record, kL3AverageLines, k);
    // The rate follows its averages here and carries no slot number, so a reader can tell the
    // slots apart only by their order.
    std::printf("Sample rate                     :%u \n", u32_at(record, rec::sample_rate_off(k)));
  }
  print_valid_bits(record);
}

}  // namespace tallix::handlers
