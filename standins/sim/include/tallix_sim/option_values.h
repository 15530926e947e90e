// The simulated switch's option values as the programs' command lines give
// them (shell, daemon, exporter): each check takes the text and refuses, with
// a sentence for the user, what the switch cannot take as it is (a sign, a
// number past its range, trailing text).
#ifndef TALLIX_SIM_OPTION_VALUES_H
#define TALLIX_SIM_OPTION_VALUES_H

#include <chrono>
#include <cstdint>
#include <string>

namespace tallix::sim {

// A traffic seed: decimal digits only, 0 to 2^64-1.
bool parse_seed(const std::string& text, uint64_t* out, std::string* why);
// A whole number in [lo, hi], decimal digits only.
bool parse_count(const std::string& text, uint64_t lo, uint64_t hi, uint64_t* out, std::string* why);
// Seconds, with up to three decimals ("5", "0.25"), in [lo, hi].
bool parse_seconds(const std::string& text, std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                   std::chrono::milliseconds* out, std::string* why);

}  // namespace tallix::sim

#endif
