// The programs' one reader of numbers: seeds, whole numbers and seconds.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "tallix_frontend/option_values.h"

namespace fe = tallix::frontend;

TEST(OptionValues, SeedsCountsAndTimesTakeOnlyWhatTheyCanHold) {
  uint64_t seed = 7;
  std::string why;
  EXPECT_TRUE(fe::parse_seed("18446744073709551615", &seed, &why));
  EXPECT_EQ(seed, UINT64_MAX);
  EXPECT_TRUE(fe::parse_seed("0", &seed, &why));
  // The first entry is UINT64_MAX plus one, the smallest number that no longer fits.
  for (const char* bad :
       {"18446744073709551616", "-5", "", "+1", "1e3", "12 ", "0x10", "99999999999999999999999"}) {
    // Reset before each try, so the check below proves that a refused text leaves the caller's
    // value untouched.
    seed = 7;
    EXPECT_FALSE(fe::parse_seed(bad, &seed, &why)) << bad;
    EXPECT_EQ(seed, 7u) << bad;
  }
  uint64_t n = 0;
  EXPECT_TRUE(fe::parse_whole("32", 1, 64, &n, &why));
  EXPECT_EQ(n, 32u);
  // 0 and 65 lie one step outside the range 1 to 64.
  for (const char* bad : {"0", "65", "-1", "3.5", ""})
    EXPECT_FALSE(fe::parse_whole(bad, 1, 64, &n, &why)) << bad;
  EXPECT_NE(why.find("1 to 64"), std::string::npos) << why;
  using std::chrono::milliseconds;
  const struct {
    const char* text;
    long long ms;  // -1: refused
  } times[] = {{"5", 5000},         {"0.25", 250}, {"0.001", 1},   {"1.5", 1500},
               {"3600", 3'600'000}, {"0", -1},     {"0.0001", -1}, {"3600.001", -1},
               {".5", -1},          {"5.", -1},    {"-1", -1},     {"1s", -1}};
  for (const auto& t : times) {
    milliseconds got{-7};
    // Both limits are inclusive: "0.001" gives 1 ms and "3600" gives 3600000 ms, while "3600.001"
    // is one millisecond too long and refused.
    const bool ok = fe::parse_seconds(t.text, milliseconds(1), milliseconds(3'600'000), &got, &why);
    EXPECT_EQ(ok, t.ms >= 0) << t.text;
    if (ok) {
      EXPECT_EQ(got.count(), t.ms) << t.text;
    }
  }
  // Reads the reason left by the last refused row, "1s", so even a malformed text is answered with
  // the allowed range.
  EXPECT_NE(why.find("from 0.001 to 3600"), std::string::npos) << why;
}
