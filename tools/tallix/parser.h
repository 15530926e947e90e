// From one line an operator typed to a complete command, or to a one-line
// message saying what was wrong and what was expected. Pure: it reads only
// the line and the port table it is given, so a fuzz target can call it.
#ifndef TALLIX_SHELL_PARSER_H
#define TALLIX_SHELL_PARSER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ifname.h"
#include "parsed_command.h"

namespace tallix::shell {

struct ParseResult {
  enum Status { kEmpty, kOk, kError } status = kEmpty;  // kEmpty: blank line or comment
  ParsedCommand command;
  std::string error;
};

ParseResult parse_line(std::string_view line, const PortTable& ports);

// A line "interface ... description TEXT": true with *head the line up to
// the end of the word "description" (or its abbreviation) and *text the
// rest as typed, its ends' blanks left out (empty when nothing follows).
bool split_text(std::string_view line, std::string_view* head, std::string* text);

// What may come next after `line`. The text after the last blank is a word
// being typed: only choices it is a prefix of are listed.
struct Choice {
  std::string text;  // a keyword, or a value placeholder such as <vlan-list>
  std::string help;
  bool is_word = false;
};
struct Choices {
  std::vector<Choice> items;
  bool can_end = false;  // the words so far already make a command
  std::string error;  // the words so far do not fit any command
};
Choices next_choices(std::string_view line, const PortTable& ports);

// Words that complete the word being typed at the end of `line`: keywords and
// interface names.
std::vector<std::string> completions(std::string_view line, const PortTable& ports);

}  // namespace tallix::shell

#endif
