// The daemons' log line form.
#include <gtest/gtest.h>

#include "tallix_frontend/log_line.h"

TEST(LogLine, StampNamePidText) {
  // Seconds since 1970, in UTC: 1798171252 is 20812 days plus 14452 seconds, which is 04:00:52.
  EXPECT_EQ(tallix::frontend::format_log_line("tallix-statsd", 4242, 1798171252, "serving 4 interfaces"),
            "2026-12-25T04:00:52Z tallix-statsd[4242]: serving 4 interfaces");
  // An empty text still leaves the ": " in place.
  EXPECT_EQ(tallix::frontend::format_log_line("tallix-exporter", 1, 0, ""),
            "1970-01-01T00:00:00Z tallix-exporter[1]: ");
}
