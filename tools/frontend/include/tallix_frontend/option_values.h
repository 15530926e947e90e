// The one reader of numbers on the programs' command lines: whole numbers,
// traffic seeds and times in seconds. Each takes the text and refuses, with
// a phrase for the user, what it cannot hold as it is (a sign, a number past
// its range, trailing text); the command line puts the option's name before
// the phrase ("--seed: '-5' is not a seed: ...").
#ifndef TALLIX_FRONTEND_OPTION_VALUES_H
#define TALLIX_FRONTEND_OPTION_VALUES_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "tallix_frontend/command_line.h"

namespace tallix::frontend {

// A whole number in [lo, hi], decimal digits only.
bool parse_whole(std::string_view text, uint64_t lo, uint64_t hi, uint64_t* out, std::string* why);
// A traffic seed: decimal digits only, 0 to 2^64-1.
bool parse_seed(std::string_view text, uint64_t* out, std::string* why);
// Seconds, with up to three decimals ("5", "0.25"), in [lo, hi].
bool parse_seconds(std::string_view text, std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                   std::chrono::milliseconds* out, std::string* why);

// Setters of a command line's values through the readers above.
CommandLine::Setter whole_value(uint64_t lo, uint64_t hi, std::function<void(uint64_t)> store);
CommandLine::Setter seconds_value(std::chrono::milliseconds lo, std::chrono::milliseconds hi,
                                  std::function<void(std::chrono::milliseconds)> store);

}  // namespace tallix::frontend

#endif
