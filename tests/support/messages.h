// Builds statistics-service messages from field values, so that tests state
// what a reply holds instead of spelling out byte blobs.
#ifndef TALLIX_TESTS_SUPPORT_MESSAGES_H
#define TALLIX_TESTS_SUPPORT_MESSAGES_H

#include <cstdint>
#include <string>
#include <vector>

namespace tallix::test {

using Bytes = std::vector<uint8_t>;

// One 548-byte counter record.
class Record {
 public:
  Record();
  Record& key(uint32_t key_type, uint32_t key_id);
  Record& result(uint32_t result);
  Record& counter(size_t slot, uint64_t value);
  // Every counter slot n gets base + n (distinct known values).
  Record& counters_from(uint64_t base);
  Record& last_cleared(int32_t sec, uint32_t nsec);
  Record& valid_bits(uint64_t bits);
  Record& average(size_t array_off, size_t k, uint64_t value);
  Record& sample_rate(size_t k, uint32_t rate);
  // The service's own bytes as the simulated service writes them (layout
  // 1): the sample's service time and the service's run.
  Record& service(uint64_t sample_ns, uint64_t run_ns);
  // Fills every field with distinct values derived from `seed`.
  Record& distinct(uint64_t seed);
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

// A counter reply: the 53-byte header and its records. `count` follows the
// records unless set explicitly.
class CounterReply {
 public:
  CounterReply& result(uint32_t v);
  CounterReply& walk_status(uint32_t v);
  CounterReply& next_key_id(uint32_t v);
  CounterReply& count(uint32_t v);
  CounterReply& add(const Record& r);
  Bytes bytes() const;

 private:
  uint32_t result_ = 0, walk_status_ = 0, next_key_id_ = 0;
  bool count_set_ = false;
  uint32_t count_ = 0;
  std::vector<Record> records_;
};

// A 601-byte clear reply with `result` at bytes 4-7.
Bytes clear_reply(uint32_t result);
// A 16-byte set-rate reply with `result` at bytes 12-15 (bytes 0-11 filled).
Bytes set_rate_reply(uint32_t result);

uint32_t be32(const Bytes& b, size_t off);
uint64_t be64(const Bytes& b, size_t off);
std::string hex(const Bytes& b);

}  // namespace tallix::test

#endif
