/*
 * Makes one set of interface values and turns it into both a binary record and the text expected
 * for that record. distinct() picks the values, record() lays them out, and intf_full_form() and
 * intf_snmp_form() print them through tables that pair a format with a counter slot. The order of
 * a table's rows is the order of the printed lines, so moving a row changes what is expected.
 */
#include "intf_record_text.h"

#include <cstdarg>
#include <cstdio>

namespace tallix::test {

// Text beyond 255 characters is cut off, so this suits single lines, not whole blocks.
std::string text_printf(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  return buf;
}

IntfRecordValues IntfRecordValues::distinct(uint32_t key_id, uint64_t seed) {
  IntfRecordValues v{};
  v.key_id = key_id;
  // The ranges keep fields apart, so a swapped field shows up: seed 1 gives counters 101000 to
  // 101031, averages 105000 to 105072 and sample rates 170 to 172.
  for (size_t n = 0; n < 32; ++n) v.counter[n] = seed * 100000 + 1000 + n;
  for (size_t a = 0; a < 8; ++a)
    for (size_t k = 0; k < 3; ++k) v.average[a][k] = seed * 100000 + 5000 + 10 * a + k;
  for (size_t k = 0; k < 3; ++k) v.sample_rate[k] = static_cast<uint32_t>(seed * 100 + 70 + k);
  v.sec = static_cast<int32_t>(3661 + seed);  // 01:01:01 and seed seconds
  v.nsec = 5;
  v.valid_bits = 0xF0F0 + seed;
  // Written from the seed rather than converted from `sec`, so the expected time does not rest on
  // the conversion under test: seed 1 gives 3662 seconds and "01:01:02".
  char text[16];
  std::snprintf(text, sizeof text, "01:01:%02u", static_cast<unsigned>(1 + seed));
  v.time_text = text;
  return v;
}

Record IntfRecordValues::record() const {
  // Averages arrays start at record bytes 344, 24 bytes apart.
  Record r;
  r.key(2, key_id).last_cleared(sec, nsec).valid_bits(valid_bits);
  for (size_t n = 0; n < 32; ++n) r.counter(n, counter[n]);
  // Each array holds three 8-byte values, one per sampling slot, so the last one (a = 7) starts at
  // 344 + 168 = 512.
  for (size_t a = 0; a < 8; ++a)
    for (size_t k = 0; k < 3; ++k) r.average(344 + 24 * a, k, average[a][k]);
  for (size_t k = 0; k < 3; ++k) r.sample_rate(k, sample_rate[k]);
  return r;
}

namespace {

// `format` must take exactly one unsigned long long; `slot` is an index into
// IntfRecordValues::counter.
struct Line {
  const char* format;
  size_t slot;
};

// The L3 lines as the operator reads them, with the counter slot each shows.
const Line kL3[] = {
    {"L3 Routed bytes in              :%llu \n", 0},  {"L3 Routed packets in            :%llu \n", 1},
    {"L3 unicast bytes in             :%llu \n", 10}, {"L3 unicast packets in           :%llu \n", 11},
    {"L3 multicast bytes in           :%llu \n", 12}, {"L3 multicast packets in         :%llu \n", 13},
    {"L3 IPv4 unicast bytes in        :%llu \n", 2},  {"L3 IPv4 unicast packets in      :%llu \n", 3},
    {"L3 IPv4 multicast bytes in      :%llu \n", 4},  {"L3 IPv4 multicast packets in    :%llu \n", 5},
    {"L3 IPv6 unicast bytes in        :%llu \n", 6},  {"L3 IPv6 unicast packets in      :%llu \n", 7},
    {"L3 IPv6 multicast bytes in      :%llu \n", 8},  {"L3 IPv6 multicast packets in    :%llu \n", 9},
    {"L3 Routed bytes out             :%llu \n", 14}, {"L3 Routed packets out           :%llu \n", 15},
    {"L3 unicast bytes out            :%llu \n", 24}, {"L3 unicast packets out          :%llu \n", 25},
    {"L3 multicast bytes out          :%llu \n", 26}, {"L3 multicast packets out        :%llu \n", 27},
    {"L3 IPv4 unicast bytes out       :%llu \n", 16}, {"L3 IPv4 unicast packets out     :%llu \n", 17},
    {"L3 IPv4 multicast bytes out     :%llu \n", 18}, {"L3 IPv4 multicast packets out   :%llu \n", 19},
    {"L3 IPv6 unicast bytes out       :%llu \n", 20}, {"L3 IPv6 unicast packets out     :%llu \n", 21},
    {"L3 IPv6 multicast bytes out     :%llu \n", 22}, {"L3 IPv6 multicast packets out   :%llu \n", 23},
};

// Packets are printed before bytes here although the bytes slot comes first, hence 29 before 28.
const Line kMpls[] = {
    {"MPLS unicast packets in                :%llu \n", 29},
    {"MPLS unicast bytes   in                :%llu \n", 28},
    {"MPLS unicast packets out                :%llu \n", 31},
    {"MPLS unicast bytes   out                :%llu \n", 30},
};

// Same order as the arrays in IntfRecordValues::average, because averages() steps through both
// with one index.
const char* const kL3Averages[] = {
    "L3 average bytes in             :%llu \n", "L3 average packets in           :%llu \n",
    "L3 average bytes out            :%llu \n", "L3 average packets out          :%llu \n"};
const char* const kMplsAverages[] = {
    "MPLS average bytes in             :%llu \n", "MPLS average packets in           :%llu \n",
    "MPLS average bytes out            :%llu \n", "MPLS average packets out          :%llu \n"};

// `n` must match the table's row count, which the callers pass as a number: 28 for kL3, 4 for
// kMpls.
std::string counters(const IntfRecordValues& v, const Line* lines, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i)
    s += text_printf(lines[i].format, static_cast<unsigned long long>(v.counter[lines[i].slot]));
  return s;
}

// Prints four consecutive arrays for sampling slot `k`: first_array 0 covers the L3 ones (0 to 3),
// 4 the MPLS ones (4 to 7).
std::string averages(const IntfRecordValues& v, const char* const* formats, size_t first_array, size_t k) {
  std::string s;
  for (size_t a = 0; a < 4; ++a)
    s += text_printf(formats[a], static_cast<unsigned long long>(v.average[first_array + a][k]));
  return s;
}

std::string valid_bits(const IntfRecordValues& v) {
  return text_printf("Valid bits                      :0x%llx \n",
                     static_cast<unsigned long long>(v.valid_bits));
}

}  // namespace

std::string intf_last_cleared_line(const IntfRecordValues& v) {
  if (v.time_text == "never") return "Counters last cleared Timestamp :never \n";
  return "Counters last cleared Timestamp :" + v.time_text + " \n";
}

std::string intf_full_form(const IntfRecordValues& v) {
  std::string s = text_printf("if_index: 0x%x\n", v.key_id);
  s += counters(v, kL3, 28);
  s += counters(v, kMpls, 4);
  for (size_t k = 0; k < 3; ++k) {
    s += text_printf("Sample rate %d                  :%u \n", static_cast<int>(k + 1), v.sample_rate[k]);
    s += averages(v, kL3Averages, 0, k);
    s += averages(v, kMplsAverages, 4, k);
    s += "\n";
  }
  return s + intf_last_cleared_line(v) + valid_bits(v);
}

// Differs from the full form in more than its heading: there are no MPLS lines, the last-cleared
// line precedes the averages, and each sample rate follows its averages without a number.
std::string intf_snmp_form(const IntfRecordValues& v) {
  std::string s = text_printf("if_index SNMP: 0x%x\n", v.key_id);
  s += counters(v, kL3, 28);
  s += intf_last_cleared_line(v);
  for (size_t k = 0; k < 3; ++k) {
    s += averages(v, kL3Averages, 0, k);
    s += text_printf("Sample rate                     :%u \n", v.sample_rate[k]);
  }
  return s + valid_bits(v);
}

}  // namespace tallix::test
