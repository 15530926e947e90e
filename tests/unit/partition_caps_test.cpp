// The stand-in partition capability service.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tallix/tallix.h"
#include "tallix_platform/partition.h"

namespace p = tallix::platform;

namespace {

class PartitionCapsTest : public ::testing::Test {
 protected:
  PartitionCapsTest() { p::partition_reset(); }
  ~PartitionCapsTest() override { p::partition_reset(); }
};

TEST_F(PartitionCapsTest, TheBlobHoldsTheTableAndBelongsToTheCaller) {
  p::partition_set_caps({1, 3, 8});
  void* blob = nullptr;
  ASSERT_EQ(partition_caps_get(sysctx_partition_get(), &blob), 0);
  ASSERT_NE(blob, nullptr);
  EXPECT_EQ(partition_cap_find(blob, 3, 0, 0), 0);
  EXPECT_EQ(partition_cap_find(blob, 8, 0, 0), 0);
  EXPECT_NE(partition_cap_find(blob, 2, 0, 0), 0);
  std::free(blob);

  p::partition_set_caps({});
  ASSERT_EQ(partition_caps_get(sysctx_partition_get(), &blob), 0);
  EXPECT_NE(partition_cap_find(blob, 3, 0, 0), 0);
  std::free(blob);
  EXPECT_NE(partition_cap_find(nullptr, 3, 0, 0), 0);
  // Counts the two fetches since the fixture's reset; searches do not add to it.
  EXPECT_EQ(p::partition_caps_get_calls(), 2u);
}

// A caller must free the blob even when the fetch reports failure.
TEST_F(PartitionCapsTest, AFailingFetchStillHandsOutABlob) {
  p::partition_fail_caps_get(true);
  void* blob = nullptr;
  EXPECT_NE(partition_caps_get(sysctx_partition_get(), &blob), 0);
  EXPECT_NE(blob, nullptr);
  std::free(blob);
  EXPECT_NE(partition_caps_get(nullptr, &blob), 0);  // no such partition
}

}  // namespace
