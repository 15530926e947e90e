// Words the operator typed, as the shell's messages quote them: a word of
// any length fits on one line of a message.
#ifndef TALLIX_SHELL_ECHO_H
#define TALLIX_SHELL_ECHO_H

#include <string>
#include <string_view>

namespace tallix::shell {

inline constexpr size_t kEchoMax = 64;

// `word` itself up to kEchoMax characters; a longer one cut, with how long it was.
std::string echo(std::string_view word);

// A message with every over-long word in it (a run of non-blanks) cut as
// echo() cuts it; quotes and punctuation that close the word stay.
std::string cut_long_words(std::string_view message);

}  // namespace tallix::shell

#endif
