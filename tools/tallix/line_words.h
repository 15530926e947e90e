// The words of a typed line: split at blanks, with "|json" and
// "ethernet 1/5" made the words they stand for, and compared as an operator
// types them (any case, a keyword cut short).
#ifndef TALLIX_SHELL_LINE_WORDS_H
#define TALLIX_SHELL_LINE_WORDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tallix::shell {

// Equal but for case.
bool iequal(std::string_view a, std::string_view b);
// `typed` is the start of `full`, but for case (an empty `typed` is).
bool iprefix(std::string_view typed, std::string_view full);

// The line's words. "|" at the start of a word is a word of its own,
// "interfaces" is "interface", and an interface type word after "interface"
// joins the number after it ("ethernet 1/5" is "ethernet1/5").
std::vector<std::string> tokenize(std::string_view line);

// The first `n` words with one blank between them.
std::string join(const std::vector<std::string>& words, size_t n);

}  // namespace tallix::shell

#endif
