// The EXAMPLES of a program's --help (and so of its man page, which
// help2man makes from it): one table of command lines and what each does.
#ifndef TALLIX_FRONTEND_HELP_EXAMPLES_H
#define TALLIX_FRONTEND_HELP_EXAMPLES_H

#include <initializer_list>
#include <string>

namespace tallix::frontend {

struct HelpExample {
  const char* command;  // as typed at a shell prompt
  const char* what;
};

// "\nExamples:\n  COMMAND\n      WHAT\n...": help2man turns the heading into
// the page's EXAMPLES section.
inline std::string examples_section(std::initializer_list<HelpExample> examples) {
  std::string out = "\nExamples:\n";
  for (const HelpExample& e : examples) out += std::string("  ") + e.command + "\n      " + e.what + "\n";
  return out;
}

}  // namespace tallix::frontend

#endif
