// VLAN counters in batches against the embedded switch: every id asked for,
// in order, in lists of at most TALLIX_VLAN_BATCH records.
#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tallix/client.h"
#include "tallix_frontend/vlan_fetch.h"
#include "tallix_sim/embedded.h"

namespace fe = tallix::frontend;

namespace {

constexpr uint32_t kHandle = 1;

// A CounterList starts with its big-endian record count.
uint32_t count_of(const CounterList* list) {
  uint32_t n = 0;
  // Copies the bytes instead of reading through a cast pointer, so neither alignment nor the
  // list's declared type matters; ntohl then turns the count into host order.
  std::memcpy(&n, list, sizeof n);
  return ntohl(n);
}

std::vector<uint32_t> ids_from(uint32_t first, uint32_t n) {
  std::vector<uint32_t> ids;
  for (uint32_t i = 0; i < n; ++i) ids.push_back(first + i);
  return ids;
}

class VlanFetch : public ::testing::Test {
 protected:
  // The embedded switch lives as long as sw_, so each test has its own. If it fails to start, the
  // fatal assertion keeps the test body from running.
  void SetUp() override { ASSERT_NE(sw_ = tallix::sim::EmbeddedSwitch::start(), nullptr); }
  std::unique_ptr<tallix::sim::EmbeddedSwitch> sw_;
};

}  // namespace

TEST_F(VlanFetch, OneCallPerBatchInOrder) {
  struct Case {
    uint32_t ids;
    // The expected record count of each list, in order: 450 ids make 200, 200 and a last 50, and
    // no ids make no call at all.
    std::vector<uint32_t> batches;
  } cases[] = {{0, {}}, {1, {1}}, {200, {200}}, {201, {200, 1}}, {450, {200, 200, 50}}};
  for (const Case& c : cases) {
    std::vector<uint32_t> got;
    const uint32_t rc = fe::fetch_vlan_batches(
        kHandle, ids_from(1, c.ids), [&](fe::CounterListPtr l) { got.push_back(count_of(l.get())); });
    EXPECT_EQ(rc, 0u) << c.ids;
    EXPECT_EQ(got, c.batches) << c.ids;
  }
}

TEST_F(VlanFetch, StopEndsBetweenBatchesWithEintr) {
  size_t lists = 0, asked = 0;
  fe::VlanFetchFailure failure;
  // The stop function says no when first asked and yes the second time, so exactly one list is
  // delivered before the fetch ends with EINTR as its result.
  const uint32_t rc = fe::fetch_vlan_batches(
      kHandle, ids_from(1, 450), [&](fe::CounterListPtr) { ++lists; }, [&] { return ++asked > 1; }, &failure);
  EXPECT_EQ(rc, static_cast<uint32_t>(EINTR));
  EXPECT_EQ(lists, 1u);
  EXPECT_EQ(failure.code, static_cast<uint32_t>(EINTR));
  EXPECT_EQ(failure.first_id, 200u);
}
