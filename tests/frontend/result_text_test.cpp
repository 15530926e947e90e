// Result codes as the front ends print them: the platform's text and the
// code, once.
#include <cerrno>

#include <gtest/gtest.h>

#include "tallix/constants.h"
#include "tallix_frontend/result_text.h"

TEST(ResultText, PlatformTextWithTheCode) {
  const struct {
    uint32_t code;
    const char* text;
  } cases[] = {
      {0, "success"},
      {TALLIX_E_INVALID, "invalid request or nothing returned (0x418d0003)"},
      {ETIMEDOUT, "timed out (0x0000006e)"},
      // Codes without a text of their own carry the code just once, whether
      // small (no guessing that they are errno values) or large.
      {0x418D0077u, "error 0x418d0077"},
      {7, "error 0x00000007"},
      {0xFFFFFFFFu, "error 0xffffffff"},
  };
  for (const auto& c : cases) EXPECT_EQ(tallix::frontend::result_text(c.code), c.text) << c.code;
}
