// Checks of the simulated switch's option values.
#include "tallix_sim/option_values.h"

namespace tallix::sim {

namespace {

// Decimal digits into *out; false on anything else or past 2^64-1.
bool digits(const std::string& text, uint64_t* out) {
  // An empty text would otherwise pass the loop and count as 0.
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tested before multiplying, so v never wraps. After 1844674407370955161 a digit 5 is
    // accepted, giving 2^64-1, and a 6 is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

std::string seconds_text(std::chrono::milliseconds d) {
  std::string s = std::to_string(d.count() / 1000);
  if (const auto ms = d.count() % 1000; ms != 0) {
    // Adding 1000 keeps the leading zeros: 50 ms becomes "1050", then "050", then "05" once the
    // trailing zero is dropped. A nonzero ms guarantees a digit that stops the loop.
    std::string f = std::to_string(1000 + ms).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}

}  // namespace

bool parse_seed(const std::string& text, uint64_t* out, std::string* why) {
  if (!digits(text, out)) {
    if (why) *why = "'" + text + "' is not a seed: a whole number from 0 to 18446744073709551615";
    return false;
  }
  return true;
}

// Both bounds are inclusive, and *out is left untouched on failure.
bool parse_count(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* out, std::string* why) {
  uint64_t v = 0;
  if (!digits(text, &v) || v < lo || v > hi) {
    if (why)
      *why = "'" + text + "' is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

bool parse_seconds(const std::string& text, std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                   std::chrono::milliseconds* out, std::string* why) {
  auto fail = [&] {
    if (why)
      *why = "'" + text + "' is not a time in seconds from " + seconds_text(lo) + " to " + seconds_text(hi);
    return false;
  };
  const auto dot = text.find('.');
  uint64_t whole = 0, frac = 0;
  // Without a dot, substr takes the whole text. The digits before a dot are required, so ".5"
  // fails, and the bound keeps the milliseconds far inside 64 bits.
  if (!digits(text.substr(0, dot), &whole) || whole > 1'000'000'000ull) return fail();
  if (dot != std::string::npos) {
    std::string f = text.substr(dot + 1);
    if (f.empty() || f.size() > 3 || !digits(f, &frac)) return fail();
    // Scales by the digits written, not by the value: "1.5" goes 5, 50, 500 and gives 1500 ms,
    // while "1.05" goes 5, 50 and gives 1050 ms.
    while (f.size() < 3) {
      f += '0';
      frac *= 10;
    }
  }
  const std::chrono::milliseconds v(static_cast<int64_t>(whole * 1000 + frac));
  if (v < lo || v > hi) return fail();
  *out = v;
  return true;
}

}  // namespace tallix::sim
