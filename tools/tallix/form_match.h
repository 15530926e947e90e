// A line's words held against every command form of the grammar: the forms
// that still fit after each word, with the values taken from the words, or
// the one-line reason that none does.
#ifndef TALLIX_SHELL_FORM_MATCH_H
#define TALLIX_SHELL_FORM_MATCH_H

#include <cstddef>
#include <string>
#include <vector>

#include "grammar.h"
#include "ifname.h"
#include "parsed_command.h"

namespace tallix::shell {

// A form that fits the words so far, and what they gave it.
struct Live {
  const CommandDef* def;
  ParsedCommand got;
};

struct Match {
  std::vector<Live> live;
  std::string error;  // set when a word fitted no command
};

// Runs the words through every command form; `help` takes any words after it.
Match match(const std::vector<std::string>& words, const PortTable& ports);

// The forms complete after the words matched so far.
std::vector<const Live*> complete_forms(const Match& m, size_t nwords);

// Takes the value of element `e` from word `t` into `got`.
Fit take_value(const Elem& e, const std::string& t, const PortTable& ports, ParsedCommand* got,
               std::string* error);

// What the live forms take as their word `i`, each once: "'counters' or a
// VLAN list (e.g. 10-11,20)". Empty when every form ends before it.
std::string expected_list(const std::vector<Live>& live, size_t i);

}  // namespace tallix::shell

#endif
