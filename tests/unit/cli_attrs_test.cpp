// The attribute ids and command words the platform's framework header gives
// front ends are the ones the handlers read.
#include <gtest/gtest.h>

#include "tallix_platform/cli_command.h"
#include "wire/cli_attrs.h"

namespace {

namespace pa = tallix::platform::cli_attr;
namespace pw = tallix::platform::cli_cmdword;

TEST(CliAttrs, FrameworkAndHandlersAgree) {
  // Each row pairs the framework's constant with the handlers' one. The two headers define them
  // separately, so a changed value on one side would make a handler look for an attribute or
  // command word that front ends do not send. A new constant needs its own row here to be covered.
  const std::pair<uint32_t, uint32_t> ids[] = {
      {pa::kClearAllInterfaces, tallix::attr::kClearAllInterfaces},
      {pa::kClearInterface, tallix::attr::kClearInterface},
      {pa::kRateInterface, tallix::attr::kRateInterface},
      {pa::kRate, tallix::attr::kRate},
      {pa::kVlanRangeList, tallix::attr::kVlanRangeList},
      {pa::kDumpId, tallix::attr::kDumpId},
      {pw::kFsmLog, tallix::cmdword::kFsmLog},
      {pw::kDebugBrief, tallix::cmdword::kDebugBrief},
      {pw::kDebugAll, tallix::cmdword::kDebugAll},
      {pw::kDebugById, tallix::cmdword::kDebugById},
      {pw::kHistoryService, tallix::cmdword::kHistoryService},
      {tallix::platform::kCliKindValue, tallix::attr::kParamKindValue},
  };
  // The hex value in the message identifies the failing row, since all rows share this one line.
  for (const auto& [framework, handlers] : ids) EXPECT_EQ(framework, handlers) << std::hex << framework;
}

}  // namespace
