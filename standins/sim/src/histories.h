// The service's event histories: bounded rings of time-stamped lines. The
// system-event history records what changed (start, clears, rate changes,
// faults, refused requests and peers); the debug history every request
// served and how it ended.
#ifndef TALLIX_SIM_HISTORIES_H
#define TALLIX_SIM_HISTORIES_H

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace tallix::sim {

class EventHistory {
 public:
  EventHistory(std::string name, size_t capacity) : name_(std::move(name)), capacity_(capacity) {}
  void add(uint64_t sim_ns, std::string text);
  // "<name>: N events (M recorded since start)" then one line per event, oldest first.
  std::string text() const;
  size_t size() const { return events_.size(); }
  size_t memory_bytes() const;

 private:
  struct Event {
    int64_t wall_sec;
    uint32_t wall_nsec;
    uint64_t sim_ns;
    std::string text;
  };
  std::string name_;
  size_t capacity_;
  uint64_t recorded_ = 0;
  std::deque<Event> events_;
};

// "2026-12-22T23:07:16.123456Z" of a real-time instant.
std::string wall_time_text(int64_t sec, uint32_t nsec);
void wall_now(int64_t* sec, uint32_t* nsec);

}  // namespace tallix::sim

#endif
