/*
 * Shortens over-long words for messages: cut_long_words splits a message at spaces, keeps every
 * space, and passes the core of each long word to echo.
 */
#include "echo.h"

namespace tallix::shell {

std::string echo(std::string_view word) {
  if (word.size() <= kEchoMax) return std::string(word);
  // A word of 100 characters becomes its first 48 followed by "... (100 characters)".
  return std::string(word.substr(0, kEchoMax - 16)) + "... (" + std::to_string(word.size()) + " characters)";
}

std::string cut_long_words(std::string_view message) {
  std::string out;
  size_t i = 0;
  while (i < message.size()) {
    if (message[i] == ' ') {
      out += ' ';
      ++i;
      continue;
    }
    size_t j = i;
    while (j < message.size() && message[j] != ' ') ++j;
    std::string_view word = message.substr(i, j - i);
    if (word.size() <= kEchoMax) {
      out += word;
    } else {
      constexpr std::string_view kMarks = "'\"`(:;,)";
      // The marks stay outside the cut and its character count. A word here has over 64
      // characters, so two leading and three trailing marks cannot overlap.
      size_t head = 0, tail = 0;
      while (head < 2 && kMarks.find(word[head]) != std::string_view::npos) ++head;
      while (tail < 3 && kMarks.find(word[word.size() - 1 - tail]) != std::string_view::npos) ++tail;
      out += word.substr(0, head);
      out += echo(word.substr(head, word.size() - head - tail));
      out += word.substr(word.size() - tail);
    }
    i = j;
  }
  return out;
}

}  // namespace tallix::shell
