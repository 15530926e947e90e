// A watch's trend column: the last few rate samples of each port or VLAN as
// a row of block characters (▁▂▃▄▅▆▇█), or of ASCII marks where the locale
// is not UTF-8.
#ifndef TALLIX_SHELL_SPARKLINE_H
#define TALLIX_SHELL_SPARKLINE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tallix::shell {

inline constexpr size_t kSparkWidth = 8;

// The values scaled to the largest of them, oldest first, padded on the
// left to `width` marks.
std::string sparkline(const std::vector<uint64_t>& values, bool unicode, size_t width = kSparkWidth);

// True when the locale (LC_ALL, LC_CTYPE, LANG) says UTF-8.
bool locale_is_utf8();

// The rate history of each key, kWidth samples at most.
class SparkHistory {
 public:
  void add(uint32_t key, uint64_t value);
  const std::vector<uint64_t>& of(uint32_t key) const;

 private:
  std::map<uint32_t, std::vector<uint64_t>> values_;
};

}  // namespace tallix::shell

#endif
