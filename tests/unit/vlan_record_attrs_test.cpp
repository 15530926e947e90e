// Which attribute id each of the 21 VLAN-view lines hands to cli_tuple, and
// which record field goes with it. This program renders tuples itself, as
// "<attribute id>=<value>", in place of the stand-in framework.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "messages.h"
#include "service.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"
#include "tallix_platform/partition.h"
#include "vlan_requests.h"

extern "C" const char* cli_tuple(uint32_t attr_id, const void* field) {
  thread_local char text[48];
  const auto* p = static_cast<const uint8_t*>(field);
  uint64_t v = 0;
  const int width = (attr_id >> 24) == 0x15 ? 8 : 4;
  for (int i = 0; i < width; ++i) v = (v << 8) | p[i];
  std::snprintf(text, sizeof text, "%08" PRIx32 "=%" PRIu64, attr_id, v);
  return text;
}

using namespace tallix::test;
namespace p = tallix::platform;

namespace {

TEST(VlanRecordAttrsTest, EachLineCarriesItsOwnAttributeIdAndField) {
  TestService service;
  p::partition_reset();
  service.set_responder([](const Request& r) -> std::optional<Bytes> { return vlan_get_answer(r.payload); });
  p::CliCommand cmd(7);
  cmd.set_sink([](std::string_view) {});
  cmd.vlan_ranges(0x13030004u, {{7, 7}});
  ASSERT_EQ(show_vlan_counters(cmd.ctx()), 0);

  // Lines 16 to 19 (L3 multicast out, L3 unicast in) carry 1C, 1D, 1A, 1B.
  const std::vector<std::string> want = {
      "14658002=7",   "1565800c=708", "1565800d=709", "1565800e=710", "1565800f=711", "15658010=712",
      "15658011=713", "15658012=714", "15658013=715", "15658014=716", "15658015=717", "15658016=718",
      "15658017=719", "15658018=720", "15658019=721", "1565801c=722", "1565801d=723", "1565801a=724",
      "1565801b=725", "1565801e=726", "1565801f=727"};
  std::vector<std::string> got;
  const std::string& text = cmd.flushed_text();
  for (size_t at = 0; at < text.size();) {
    const size_t colon = text.find(':', at);
    const size_t end = text.find(" \n", colon);
    ASSERT_NE(end, std::string::npos);
    got.push_back(text.substr(colon + 1, end - colon - 1));
    at = end + 2;
  }
  EXPECT_EQ(got, want);
}

}  // namespace
