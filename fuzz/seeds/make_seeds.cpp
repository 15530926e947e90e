// Writes the seed corpora of the fuzz targets from valid messages:
//   fuzz_seeds <dir>   creates <dir>/<target>/<seed> for every target.
// The committed corpora under fuzz/corpus/ were made with it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "wire/be.h"
#include "wire/messages.h"

namespace w = tallix::wire;
using Bytes = std::vector<uint8_t>;

namespace {

std::string g_root;

void put(const std::string& target, const std::string& name, const Bytes& b) {
  std::string dir = g_root + "/" + target;
  mkdir(g_root.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

Bytes record(uint32_t key_type, uint32_t key_id, uint32_t result, uint64_t seed) {
  Bytes r(w::rec::kLen, 0);
  w::store_u32(&r[w::rec::kKeyTypeOff], key_type);
  w::store_u32(&r[w::rec::kKeyIdOff], key_id);
  w::store_u32(&r[w::rec::kResultOff], result);
  for (size_t n = 0; n < w::rec::kCounterSlots; ++n) w::store_u64(&r[w::rec::counter_off(n)], seed * 100 + n);
  w::store_u32(&r[w::rec::kLastClearedSecOff], 3600);
  w::store_u64(&r[w::rec::kValidBitsOff], 0xFF);
  return r;
}

// A counter reply: header and records; `count` as given.
Bytes counter_reply(uint32_t result, uint32_t walk_status, uint32_t next_key, uint32_t count,
                    const std::vector<Bytes>& records) {
  Bytes b(w::reply::kHeaderLen, 0);
  w::store_u32(&b[w::reply::kResultOff], result);
  w::store_u32(&b[w::reply::kWalkStatusOff], walk_status);
  w::store_u32(&b[w::reply::kNextKeyIdOff], next_key);
  w::store_u32(&b[w::reply::kCountOff], count);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes with_ctl(uint8_t ctl, const Bytes& b) {
  Bytes out{ctl};
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

void counter_reply_seeds() {
  const Bytes one = counter_reply(0, 0, 0, 1, {record(2, 0x1A000001, 0, 1)});
  const Bytes two = counter_reply(0, 0, 0, 2, {record(2, 0x1A000001, 0, 1), record(2, 0x1A000002, 0, 2)});
  put("counter_reply", "one_record", with_ctl(0, one));
  put("counter_reply", "two_records", with_ctl(0, two));
  put("counter_reply", "two_records_vlan_three_eintr", with_ctl(0x23, two));
  put("counter_reply", "count_zero", with_ctl(0, counter_reply(0, 0, 0, 0, {})));
  put("counter_reply", "service_error_with_record", with_ctl(0, counter_reply(0x418D0005, 0, 0, 1, {record(2, 7, 9, 3)})));
  put("counter_reply", "count_beyond_records", with_ctl(0, counter_reply(0, 0, 0, 3, {record(2, 7, 0, 3)})));
  put("counter_reply", "interrupted_four_times", with_ctl(4, one));
}

void fixed_reply_seeds() {
  Bytes clear(w::kClearReplyLen, 0);
  w::store_u32(&clear[4], 7);
  Bytes rate(w::kSetRateReplyLen, 0xAA);
  w::store_u32(&rate[w::kSetRateResultOff], 0);
  put("fixed_reply", "clear", with_ctl(0x00, clear));
  put("fixed_reply", "clear_all", with_ctl(0x10, clear));
  put("fixed_reply", "set_rate", with_ctl(0x20, rate));
  put("fixed_reply", "set_rate_short", with_ctl(0x20, Bytes(rate.begin(), rate.begin() + 12)));
}

void parse_intf_stats_seeds() {
  put("parse_intf_stats", "one_record", counter_reply(0, 0, 0, 1, {record(2, 0x1A000001, 0, 1)}));
  put("parse_intf_stats", "count_zero", counter_reply(0, 0, 0, 0, {}));
  put("parse_intf_stats", "short_header", Bytes(40, 0));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  counter_reply_seeds();
  fixed_reply_seeds();
  parse_intf_stats_seeds();
  return 0;
}
