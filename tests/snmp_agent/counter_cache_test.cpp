// The agent's cache: one fetch per cache time, the last sample for at most a
// cache time once the service stops answering, then nothing; one log line
// per outage and one when it ends.
#include <gtest/gtest.h>

#include <deque>

#include "counter_cache.h"
#include "poll.h"

namespace tallix::snmp {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

struct Script {
  Clock::time_point now{};
  std::deque<bool> answers;  // what the next fetches do; empty: answer
  int fetches = 0;
  uint64_t next_value = 100;
  std::vector<std::string> log;

  CounterCache::Fetch fetch() {
    return [this](Sample* out, std::string* error) {
      ++fetches;
      bool ok = answers.empty() || answers.front();
      if (!answers.empty()) answers.pop_front();
      if (!ok) {
        *error = "Connection refused";
        return false;
      }
      Sample s;
      PortSample p;
      p.if_index = 0x1A010001;
      p.name = "Ethernet1/1";
      p.counters.fill(next_value);
      next_value += 100;
      s.ports.push_back(p);
      *out = s;
      return true;
    };
  }
  CounterCache::Clock clock() {
    return [this] { return now; };
  }
  CounterCache::Log logger() {
    return [this](const std::string& line) { log.push_back(line); };
  }
};

uint64_t value(const Sample* s) { return s == nullptr ? 0 : s->ports.at(0).counters[0]; }

TEST(CounterCache, OneFetchPerCacheTime) {
  Script sc;
  CounterCache cache(sc.fetch(), 1000ms, sc.clock(), sc.logger());
  EXPECT_EQ(value(cache.current()), 100u);
  EXPECT_TRUE(cache.fresh());
  for (int i = 0; i < 50; ++i) {  // a walk's worth of requests within the second
    sc.now += 10ms;
    EXPECT_EQ(value(cache.current()), 100u);
    EXPECT_FALSE(cache.fresh());
  }
  EXPECT_EQ(sc.fetches, 1);
  sc.now += 500ms;  // 1 s after the fetch
  EXPECT_EQ(value(cache.current()), 200u);
  EXPECT_EQ(sc.fetches, 2);
  EXPECT_TRUE(sc.log.empty());
}

TEST(CounterCache, OutageServesTheLastSampleForOneCacheTimeThenNothing) {
  Script sc;
  CounterCache cache(sc.fetch(), 1000ms, sc.clock(), sc.logger());
  ASSERT_EQ(value(cache.current()), 100u);
  sc.answers = {false, false, false, true};
  sc.now += 1000ms;  // the refresh fails: the last sample still, for a cache time
  EXPECT_EQ(value(cache.current()), 100u);
  sc.now += 999ms;
  EXPECT_EQ(value(cache.current()), 100u);
  EXPECT_EQ(sc.fetches, 2);  // no retry within the cache time
  sc.now += 1ms;  // retried and failed again: no instances
  EXPECT_EQ(cache.current(), nullptr);
  sc.now += 500ms;
  EXPECT_EQ(cache.current(), nullptr);
  EXPECT_EQ(sc.fetches, 3);
  sc.now += 500ms;
  EXPECT_EQ(cache.current(), nullptr);
  sc.now += 1000ms;  // the service answers again
  EXPECT_EQ(value(cache.current()), 200u);
  EXPECT_TRUE(cache.after_outage());
  EXPECT_EQ(sc.fetches, 5);
  ASSERT_EQ(sc.log.size(), 2u);  // one line as the outage began, one as it ended
  EXPECT_NE(sc.log[0].find("Connection refused"), std::string::npos) << sc.log[0];
  EXPECT_NE(sc.log[1].find("answers again"), std::string::npos) << sc.log[1];
  sc.now += 1000ms;
  EXPECT_EQ(value(cache.current()), 300u);
  EXPECT_FALSE(cache.after_outage());
}

TEST(CounterCache, NoServiceAtStartIsNoInstances) {
  Script sc;
  sc.answers = {false, false};
  CounterCache cache(sc.fetch(), 1000ms, sc.clock(), sc.logger());
  EXPECT_EQ(cache.current(), nullptr);
  sc.now += 1000ms;
  EXPECT_EQ(cache.current(), nullptr);
  sc.now += 1000ms;
  EXPECT_EQ(value(cache.current()), 100u);
  EXPECT_EQ(sc.log.size(), 2u);
}

TEST(CounterCache, ZeroCacheTimeFetchesEveryTimeAndKeepsNothing) {
  Script sc;
  CounterCache cache(sc.fetch(), 0ms, sc.clock(), sc.logger());
  EXPECT_EQ(value(cache.current()), 100u);
  EXPECT_EQ(value(cache.current()), 200u);
  sc.answers = {false};
  EXPECT_EQ(cache.current(), nullptr);
  EXPECT_EQ(value(cache.current()), 300u);
  EXPECT_EQ(sc.fetches, 4);
}

TEST(Poll, ViewIsEmptyWithoutASampleAndRebuiltOnlyForANewOne) {
  Script sc;
  sc.answers = {false};
  uint32_t ticks = 0;
  Poll poll(sc.fetch(), 1000ms, sc.clock(), sc.logger(), [&ticks] { return ticks; });
  const Oid in_octets = {1, 3, 6, 1, 2, 1, 31, 1, 1, 1, 6, 1};
  EXPECT_EQ(poll.view().find(in_octets), nullptr);
  sc.now += 1000ms;
  ticks = 200;
  const MibEntry* e = poll.view().find(in_octets);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->value.number, 100u);
  sc.now += 300ms;
  EXPECT_EQ(poll.view().find(in_octets)->value.number, 100u);
  EXPECT_EQ(sc.fetches, 2);
}

}  // namespace
}  // namespace tallix::snmp
