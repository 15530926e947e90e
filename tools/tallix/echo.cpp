#include "echo.h"

namespace tallix::shell {

std::string echo(std::string_view word) {
  if (word.size() <= kEchoMax) return std::string(word);
  return std::string(word.substr(0, kEchoMax - 16)) + "... (" + std::to_string(word.size()) + " characters)";
}

}  // namespace tallix::shell
