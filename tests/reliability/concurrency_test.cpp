// Many threads running exchanges at once through the in-process transport:
// every call gets its own reply (never another thread's), and the three
// receive counters add up exactly to the faults each thread was given.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <thread>
#include <vector>

#include "chassis.h"
#include "messages.h"
#include "per_thread_faults.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "vlan_requests.h"

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

constexpr int kThreads = 8;
constexpr int kCallsPerThread = 150;

// One record per key of a counter request, keyed like the request entry.
std::optional<Bytes> echo_keys(const Request& req) {
  if (req.opcode == TALLIX_OPC_CLEAR_INTF_COUNTERS) return clear_reply(0);
  CounterReply reply;
  const uint32_t count = be32(req.payload, 9);
  for (uint32_t k = 0; k < count; ++k) {
    const size_t at = 13 + 32 * size_t{k};
    reply.add(Record()
                  .key(be32(req.payload, at), be32(req.payload, at + 4))
                  .counter(28, be32(req.payload, at + 4)));
  }
  return reply.bytes();
}

uint32_t list_key_id(const CounterList* list, uint32_t i) {
  const auto* b = reinterpret_cast<const uint8_t*>(list) + 4 + 548 * size_t{i} + 4;
  return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

// The receive faults of one call and what they must lead to.
struct Pattern {
  std::initializer_list<int> errs;
  uint32_t result;
  uint32_t intr, abort, other;
};
const Pattern kPatterns[] = {
    {{}, 0, 0, 0, 0},
    {{EINTR}, 0, 1, 0, 0},
    {{EINTR, EINTR, EINTR}, 0, 3, 0, 0},
    {{EINTR, EINTR, EINTR, EINTR}, EINTR, 4, 1, 0},
    {{EINTR, EAGAIN}, EAGAIN, 1, 0, 1},
    {{ETIMEDOUT}, ETIMEDOUT, 0, 0, 1},
};

struct Totals {
  std::atomic<uint32_t> intr{0}, abort{0}, other{0}, wrong{0};
};

class ConcurrencyTest : public ::testing::Test {
 protected:
  ConcurrencyTest() : chassis_(ethernet_ports(1, 1, 16)) {
    service_.set_responder(echo_keys);
    p::xport_set_logging(false);  // the logs would only grow
    p::xport_set_backend(std::make_unique<PerThreadFaults>(p::xport_inproc_backend()));
  }
  ~ConcurrencyTest() override { p::xport_set_backend(nullptr); }

  ChassisScope chassis_;
  TestService service_;
};

// One thread's calls: interface and VLAN queries under its fault patterns,
// and clears whose single failed receive moves no counter.
void run_calls(int t, Totals* totals) {
  for (int k = 0; k < kCallsPerThread; ++k) {
    const Pattern& pat = kPatterns[(t + k) % 6];
    if (k % 5 == 4) {
      // The fixed-size receiver gives up at once and touches no counter.
      PerThreadFaults::plan({EINTR});
      Ranges one = Ranges::one(eth(1, static_cast<uint16_t>(1 + t)));
      if (tallix_clear_intf_counters(1, one.get()) != TALLIX_E_FAILED) ++totals->wrong;
      PerThreadFaults::clear();
      continue;
    }
    PerThreadFaults::plan(pat.errs);
    CounterList* list = nullptr;
    uint32_t want_id = 0;
    uint32_t rc;
    if (k % 2 == 0) {
      want_id = eth(1, static_cast<uint16_t>(1 + t));
      rc = tallix_get_intf_counters(1, Ranges::one(want_id).get(), &list, 0);
    } else {
      const uint32_t ids[2] = {static_cast<uint32_t>(1000 * t + k), static_cast<uint32_t>(1000 * t + k + 1)};
      want_id = ids[0];
      rc = tallix_get_vlan_counters(1, ids, 2, &list, 0);
      if (rc == 0 && list_key_id(list, 1) != ids[1]) ++totals->wrong;
    }
    PerThreadFaults::clear();
    if (rc != pat.result) ++totals->wrong;
    if (rc == 0 && (list == nullptr || list_key_id(list, 0) != want_id)) ++totals->wrong;
    tallix_lib_free(list);
    totals->intr += pat.intr;
    totals->abort += pat.abort;
    totals->other += pat.other;
  }
}

TEST_F(ConcurrencyTest, ThreadsGetTheirOwnRepliesAndTheCountersAddUp) {
  const uint32_t intr0 = g_tallix_recv_intr, abort0 = g_tallix_recv_abort, other0 = g_tallix_other_recv_err;
  Totals totals;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) threads.emplace_back(run_calls, t, &totals);
  for (auto& th : threads) th.join();
  EXPECT_EQ(totals.wrong.load(), 0u) << "calls with a wrong result or another thread's records";
  EXPECT_EQ(g_tallix_recv_intr - intr0, totals.intr.load());
  EXPECT_EQ(g_tallix_recv_abort - abort0, totals.abort.load());
  EXPECT_EQ(g_tallix_other_recv_err - other0, totals.other.load());
  EXPECT_GT(totals.intr.load(), 0u);
}

// Show-VLAN commands from many threads, each with its own command and
// reply: every reply holds exactly the VLANs its own command asked for.
TEST_F(ConcurrencyTest, VlanCommandsFromManyThreadsPrintOnlyTheirOwnVlans) {
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &wrong] {
      for (int k = 0; k < 20; ++k) {
        const uint32_t first = static_cast<uint32_t>(t * 1000 + k * 10);
        p::CliCommand cmd(1);
        std::string text;
        cmd.set_sink([&text](std::string_view s) { text.append(s); });
        cmd.vlan_ranges(tallix::platform::cli_attr::kVlanRangeList, {{first, first + 2}});
        if (show_vlan_counters(cmd.ctx()) != 0) ++wrong;
        if (printed_vlan_ids(text) != std::vector<uint32_t>{first, first + 1, first + 2}) ++wrong;
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
