/*
 * Keeps a bounded list of text events, each stamped with the wall clock and the simulated time,
 * and prints them in the order they were added. The wall time is taken inside add, while the
 * caller supplies the simulated one.
 */
#include "histories.h"

#include <time.h>

#include <cstdio>

namespace tallix::sim {

void wall_now(int64_t* sec, uint32_t* nsec) {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  *sec = ts.tv_sec;
  *nsec = static_cast<uint32_t>(ts.tv_nsec);
}

std::string wall_time_text(int64_t sec, uint32_t nsec) {
  time_t t = static_cast<time_t>(sec);
  struct tm tm;
  gmtime_r(&t, &tm);
  char buf[48];
  // gmtime_r yields UTC, which the closing Z states. Nanoseconds are cut to microseconds, not
  // rounded: 123456789 prints as .123456.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%06uZ", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, nsec / 1000);
  return buf;
}

void EventHistory::add(uint64_t sim_ns, std::string text) {
  Event e;
  wall_now(&e.wall_sec, &e.wall_nsec);
  e.sim_ns = sim_ns;
  e.text = std::move(text);
  if (events_.size() == capacity_) events_.pop_front();
  events_.push_back(std::move(e));
  ++recorded_;
}

std::string EventHistory::text() const {
  std::string out;
  char line[160];
  std::snprintf(line, sizeof line, "%s: %zu events (%llu recorded since start)\n", name_.c_str(),
                events_.size(), static_cast<unsigned long long>(recorded_));
  out += line;
  for (const Event& e : events_) {
    // A sim_ns of 12045000000 prints as t+12.045. Only this prefix goes through the fixed buffer;
    // the event's text is appended directly and so keeps its full length.
    std::snprintf(line, sizeof line, "%s [t+%llu.%03llus] ", wall_time_text(e.wall_sec, e.wall_nsec).c_str(),
                  static_cast<unsigned long long>(e.sim_ns / 1'000'000'000ull),
                  static_cast<unsigned long long>(e.sim_ns / 1'000'000ull % 1000));
    out += line;
    out += e.text;
    out += '\n';
  }
  return out;
}

size_t EventHistory::memory_bytes() const {
  size_t n = events_.size() * sizeof(Event);
  for (const Event& e : events_) n += e.text.capacity();
  return n;
}

}  // namespace tallix::sim
