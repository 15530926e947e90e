/*
 * Answers both ways of asking for help. run_help() prints the whole reference, or the commands
 * that fit the words given, straight from command_list(); help_text() formats what next_choices()
 * finds for an unfinished line.
 */
#include "help.h"

#include <cctype>
#include <cstdio>

#include "echo.h"
#include "line_words.h"
#include "output.h"

namespace tallix::shell {

Outcome run_help(const Session& s, const ParsedCommand& c) {
  if (c.help_words.empty()) {
    put("Commands (words may be shortened while they stay unambiguous; ? lists what may come next):\n" +
        command_reference() + "\nValues, filters and local clears:\n" + usage_notes() + "\nExamples:\n" +
        examples_text());
    return Outcome::kHandled;
  }
  std::string out;
  for (const auto& def : command_list()) {
    // A command shorter than the words cannot fit. A value element accepts any word, so 'help show
    // interface foo counters' still lists the form with <interface>.
    bool fits = def.elems.size() >= c.help_words.size();
    for (size_t k = 0; fits && k < c.help_words.size(); ++k)
      fits = def.elems[k].kind != ElemKind::kWord || iprefix(c.help_words[k], def.elems[k].text);
    if (fits) out += "  " + syntax_of(def) + "\n      " + def.summary + "\n";
  }
  if (iprefix(c.help_words.front(), "watch"))
    out +=
        "  watch [<1-3600>] <show command>\n      repeat a show command every N seconds (default 2) until "
        "Ctrl-C\n";
  // Tested after the watch line is added, so 'help watch' succeeds although command_list() has no
  // such entry.
  if (out.empty()) {
    std::string words;
    // The message quotes the start only, and says how long the words were.
    size_t total = 0;
    for (const auto& w : c.help_words) {
      total += (total == 0 ? 0 : 1) + w.size();
      // Adding stops only once the text is past kEchoMax, so whenever total exceeds the limit,
      // words does too and the cut below has enough to take.
      if (words.size() <= kEchoMax) words += (words.empty() ? "" : " ") + w;
    }
    if (total > kEchoMax)
      words = words.substr(0, kEchoMax - 16) + "... (" + std::to_string(total) + " characters)";
    put_error(s.where + "% no command starts with '" + words + "': 'help' lists them all\n");
    return Outcome::kFailed;
  }
  put(out);
  return Outcome::kHandled;
}

std::string help_text(std::string_view line, const PortTable& ports) {
  const Choices c = next_choices(line, ports);
  if (!c.error.empty()) return "% " + cut_long_words(c.error) + "\n";
  std::string out;
  for (const auto& item : c.items) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "  %-18s %s\n", item.text.c_str(), item.help.c_str());
    out += buf;
  }
  if (c.can_end) out += "  <cr>               run the command\n";
  if (out.empty()) out = "% nothing fits here\n";
  return out;
}

}  // namespace tallix::shell
