// The stand-in error-string service.
#include <gtest/gtest.h>

#include <cerrno>
#include <set>
#include <string>
#include <thread>

#include "tallix/tallix.h"

namespace {

// Checks that errcode_to_str gives known codes a text, other codes their hexadecimal value, and
// separate threads separate buffers.
TEST(ErrcodeStringsTest, KnownCodesHaveTextsOfTheirOwn) {
  const uint32_t codes[] = {0,
                            TALLIX_E_FAILED,
                            TALLIX_E_NOMEM,
                            TALLIX_E_INVALID,
                            TALLIX_E_NO_MORE,
                            TALLIX_E_MSG_FULL,
                            EINTR,
                            EIO,
                            EINVAL,
                            ETIMEDOUT,
                            ECONNREFUSED,
                            ENOMEM};
  // A set folds equal texts together: the 12 codes must leave 11, the one shared text being that
  // of TALLIX_E_NOMEM and ENOMEM.
  std::set<std::string> texts;
  for (uint32_t code : codes) {
    const std::string text = errcode_to_str(code);
    // "0x" marks the fallback text, so its absence shows that the code is known.
    EXPECT_EQ(text.find("0x"), std::string::npos) << code;
    texts.insert(text);
  }
  // Out of memory reads the same from the library and from errno.
  EXPECT_EQ(texts.size(), std::size(codes) - 1);
  EXPECT_STREQ(errcode_to_str(ETIMEDOUT), "timed out");
}

TEST(ErrcodeStringsTest, OtherCodesShowTheCodeInHexadecimal) {
  // The fallback has eight lower-case digits, filled with zeros, so 7 reads 0x00000007.
  EXPECT_STREQ(errcode_to_str(0x418D0077u), "error 0x418d0077");
  EXPECT_STREQ(errcode_to_str(7), "error 0x00000007");
  EXPECT_STREQ(errcode_to_str(0xFFFFFFFFu), "error 0xffffffff");
}

TEST(ErrcodeStringsTest, EachThreadHasItsOwnText) {
  // Kept as a pointer, not copied, so a buffer shared with the other thread would show up as
  // changed text.
  const char* mine = errcode_to_str(0x11111111u);
  std::string theirs;
  std::thread([&] {
    const char* t = errcode_to_str(0x22222222u);
    // Copied before the thread ends, since its own text may not outlive it.
    theirs = t;
  }).join();
  EXPECT_STREQ(mine, "error 0x11111111");
  EXPECT_EQ(theirs, "error 0x22222222");
}

}  // namespace
