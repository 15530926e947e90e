// The programs' reader of numbers.
#include "tallix_frontend/option_values.h"

namespace tallix::frontend {

namespace {

// Decimal digits into *out; false on anything else or past 2^64-1.
bool digits(std::string_view text, uint64_t* out) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    const uint64_t d = static_cast<uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap silently. With v at
    // 1844674407370955161, a digit 5 passes and gives 2^64-1; a digit 6 lowers the limit to
    // 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - d) / 10) return false;
    v = v * 10 + d;
  }
  *out = v;
  return true;
}

std::string seconds_text(std::chrono::milliseconds d) {
  std::string s = std::to_string(d.count() / 1000);
  if (const auto ms = d.count() % 1000; ms != 0) {
    // Adding 1000 and cutting the first digit keeps leading zeros: 50 becomes "1050", then "050",
    // then "05", so 1050 ms reads "1.05". As ms is not 0, the trimming stops at a nonzero digit.
    std::string f = std::to_string(1000 + ms).substr(1);
    while (f.back() == '0') f.pop_back();
    s += "." + f;
  }
  return s;
}

std::string quoted(std::string_view text) { return "'" + std::string(text) + "'"; }

}  // namespace

bool parse_seed(std::string_view text, uint64_t* out, std::string* why) {
  if (!digits(text, out)) {
    if (why) *why = quoted(text) + " is not a seed: a whole number from 0 to 18446744073709551615";
    return false;
  }
  return true;
}

bool parse_whole(std::string_view text, uint64_t lo, uint64_t hi, uint64_t* out, std::string* why) {
  uint64_t v = 0;
  if (!digits(text, &v) || v < lo || v > hi) {
    if (why)
      *why = quoted(text) + " is not a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
    return false;
  }
  *out = v;
  return true;
}

bool parse_seconds(std::string_view text, std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                   std::chrono::milliseconds* out, std::string* why) {
  auto fail = [&] {
    if (why)
      *why = quoted(text) + " is not a time in seconds from " + seconds_text(lo) + " to " + seconds_text(hi);
    return false;
  };
  const auto dot = text.find('.');
  uint64_t whole = 0, frac = 0;
  // Without a dot, substr takes the whole text. The whole part needs a digit, so ".5" is refused,
  // and its cap keeps the sum in milliseconds far within int64_t.
  if (!digits(text.substr(0, dot), &whole) || whole > 1'000'000'000ull) return fail();
  if (dot != std::string::npos) {
    std::string f(text.substr(dot + 1));
    if (f.empty() || f.size() > 3 || !digits(f, &frac)) return fail();
    // Scales the fraction to milliseconds by its number of digits: "5" gives 500, "25" gives 250,
    // "025" stays 25.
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

CommandLine::Setter whole_value(uint64_t lo, uint64_t hi, std::function<void(uint64_t)> store) {
  // Captures the limits and store by value, as the setter runs after this function has returned;
  // store sees only values that passed the check.
  return [lo, hi, store = std::move(store)](std::string_view v, std::string* why) {
    uint64_t n = 0;
    if (!parse_whole(v, lo, hi, &n, why)) return false;
    store(n);
    return true;
  };
}

CommandLine::Setter seconds_value(std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                                  std::function<void(std::chrono::milliseconds)> store) {
  return [lo, hi, store = std::move(store)](std::string_view v, std::string* why) {
    std::chrono::milliseconds d{};
    if (!parse_seconds(v, lo, hi, &d, why)) return false;
    store(d);
    return true;
  };
}

}  // namespace tallix::frontend
