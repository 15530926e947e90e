#include "parser.h"

#include <algorithm>
#include <cctype>

#include "form_match.h"
#include "line_words.h"
#include "output_filter.h"

namespace tallix::shell {

namespace {

ParseResult refused(std::string error) {
  ParseResult r;
  r.status = ParseResult::kError;
  r.error = std::move(error);
  return r;
}

// Output filters close the line: everything from the first "|" is taken off
// `words` into `chain`. False with *error when they do not read.
bool take_filters(std::vector<std::string>* words, FilterChain* chain, std::string* error) {
  const auto bar = std::find(words->begin(), words->end(), std::string("|"));
  if (bar == words->end()) return true;
  if (!parse_filters(std::vector<std::string>(bar, words->end()), chain, error)) return false;
  words->erase(bar, words->end());
  return true;
}

// "local" and "local reset" close a clear command: taken off `words`.
void take_local(std::vector<std::string>* words, bool* local, bool* local_reset) {
  std::vector<std::string>& w = *words;
  if (w.size() >= 3 && iprefix(w.back(), "reset") && w.back().size() >= 2 &&
      iequal(w[w.size() - 2], "local")) {
    *local = *local_reset = true;
    w.resize(w.size() - 2);
  } else if (w.size() >= 3 && iprefix(w.back(), "local") && w.back().size() >= 3) {
    *local = true;
    w.pop_back();
  }
}

bool is_clear(Cmd cmd) {
  return cmd == Cmd::kClearIntf || cmd == Cmd::kClearAllIntf || cmd == Cmd::kClearVlanAll ||
         cmd == Cmd::kClearVlanList;
}

// Why the closing "| json" or "local" does not go with the command chosen;
// empty when they do.
std::string closing_refusal(const CommandDef& def, bool json, bool local, const std::string& words) {
  if (json && (def.flags & (kJsonOk | kJsonResult)) == 0)
    return "'| json' does not apply to '" + words +
           "': it applies to show interface and show vlan counters, clears and set port-rate";
  if (local && !is_clear(def.cmd)) return "'local' applies to clear commands only, not to '" + words + "'";
  return "";
}

}  // namespace

bool split_text(std::string_view line, std::string_view* head, std::string* text) {
  constexpr std::string_view kBlanks = " \t\r\n";
  size_t at = 0;
  for (size_t k = 0;; ++k) {
    const size_t start = line.find_first_not_of(kBlanks, at);
    if (start == std::string_view::npos) return false;
    const size_t end = std::min(line.find_first_of(kBlanks, start), line.size());
    const std::string_view word = line.substr(start, end - start);
    if (k == 0 && !iprefix(word, "interface")) return false;
    if (k >= 2 && word.size() >= kDescriptionAbbrev && iprefix(word, kDescriptionWord)) {
      *head = line.substr(0, end);
      const size_t first = line.find_first_not_of(kBlanks, end);
      text->clear();
      if (first != std::string_view::npos)
        text->assign(line.substr(first, line.find_last_not_of(kBlanks) + 1 - first));
      return true;
    }
    at = end;
  }
}

ParseResult parse_line(std::string_view line, const PortTable& ports) {
  // A description is the rest of its line as typed: one word, taken before
  // the line is split (it may hold blanks, '|' and words that the split
  // would join).
  std::string_view head = line;
  std::string text;
  const bool has_text = split_text(line, &head, &text);
  std::vector<std::string> words = tokenize(head);
  if (has_text && !text.empty()) words.push_back(text);
  if (words.empty() || words.front().front() == '#' || words.front().front() == '!') return ParseResult{};
  FilterChain chain;
  std::string error;
  if (!has_text && !take_filters(&words, &chain, &error)) return refused(error);
  bool local = false, local_reset = false;
  if (!has_text) take_local(&words, &local, &local_reset);
  if (words.empty()) return refused("an output filter needs a command before it");
  const Match m = match(words, ports);
  if (!m.error.empty()) return refused(m.error);
  const auto done = complete_forms(m, words.size());
  const std::string typed = join(words, words.size());
  if (done.empty())
    return refused("incomplete command '" + typed + "': expected " + expected_list(m.live, words.size()));
  const Live& chosen = *done.front();
  if (std::string why = closing_refusal(*chosen.def, chain.json, local, typed); !why.empty())
    return refused(why);
  ParseResult r;
  r.command = chosen.got;
  r.command.cmd = chosen.def->cmd;
  r.command.def = chosen.def;
  r.command.watch = (chosen.def->flags & kWatchForm) != 0;
  r.command.local = local;
  r.command.local_reset = local_reset;
  r.command.json = chain.json;
  r.command.filters = std::move(chain.filters);
  r.status = ParseResult::kOk;
  return r;
}

namespace {

// After "|" the filter words; after a filter and its words, only another
// filter. False when the line has no "|" and the command's words are next.
bool filter_choices(const std::vector<std::string>& words, const std::string& partial, Choices* c) {
  if (!words.empty() && words.back() == "|") {
    for (const auto& f : filter_words())
      if (iprefix(partial, f.word)) c->items.push_back(Choice{f.word, f.help, true});
    return true;
  }
  if (std::find(words.begin(), words.end(), std::string("|")) == words.end()) return false;
  c->can_end = true;
  if (partial.empty()) c->items.push_back(Choice{"|", "another output filter", true});
  return true;
}

// Element `e` as a choice for the word being typed: a keyword it starts (and
// is long enough for), or a value it can begin.
bool element_fits(const Elem& e, const std::string& partial, const PortTable& ports) {
  if (e.kind == ElemKind::kWord)
    return iprefix(partial, e.text) && (partial.empty() || partial.size() >= e.min_abbrev);
  if (partial.empty()) return true;
  ParsedCommand scratch;
  std::string error;
  return take_value(e, partial, ports, &scratch, &error) != Fit::kNo ||
         (e.kind == ElemKind::kInterface && is_interface_type_word(partial));
}

// What the live forms take as word `i`, each once; sets can_end when one of
// them is complete. True when a help form is complete (it takes any words).
bool element_choices(const Match& m, size_t i, const std::string& partial, const PortTable& ports,
                     Choices* c) {
  bool help_open = false;
  for (const auto& l : m.live) {
    if (l.def->elems.size() <= i) {
      help_open = help_open || l.def->cmd == Cmd::kHelp;
      c->can_end = true;
      continue;
    }
    const Elem& e = l.def->elems[i];
    if (!element_fits(e, partial, ports)) continue;
    const bool seen =
        std::any_of(c->items.begin(), c->items.end(), [&](const Choice& x) { return x.text == e.text; });
    if (!seen) c->items.push_back(Choice{e.text, e.help, e.kind == ElemKind::kWord});
  }
  if (help_open) c->items.clear();
  return help_open;
}

// What may close a complete command: "local" after a clear, "|" after any
// command but help and exit.
void closing_choices(const Match& m, size_t i, Choices* c) {
  const auto complete = [i](const Live& l) { return l.def->elems.size() <= i; };
  if (std::any_of(m.live.begin(), m.live.end(),
                  [&](const Live& l) { return complete(l) && is_clear(l.def->cmd); }))
    c->items.push_back(Choice{
        "local", "a baseline of your own instead of clearing the service (local reset drops it)", true});
  if (std::any_of(m.live.begin(), m.live.end(), [&](const Live& l) {
        return complete(l) && l.def->cmd != Cmd::kHelp && l.def->cmd != Cmd::kExit;
      }))
    c->items.push_back(Choice{"|", "an output filter: include, exclude, count, json", true});
}

}  // namespace

Choices next_choices(std::string_view line, const PortTable& ports) {
  Choices c;
  // Within a description's text anything goes, and the command can end.
  std::string_view head;
  if (std::string text; split_text(line, &head, &text) && !text.empty()) {
    c.can_end = true;
    return c;
  }
  std::vector<std::string> words = tokenize(line);
  std::string partial;
  const bool ends_with_blank = line.empty() || std::isspace(static_cast<unsigned char>(line.back()));
  if (!ends_with_blank && !words.empty()) {
    partial = words.back();
    words.pop_back();
  }
  if (filter_choices(words, partial, &c)) return c;
  const Match m = match(words, ports);
  if (!m.error.empty()) {
    c.error = m.error;
    return c;
  }
  const size_t i = words.size();
  const bool help_open = element_choices(m, i, partial, ports, &c);
  // A word being typed: the command can end only if it ends with that word.
  if (!partial.empty() && !help_open) {
    std::vector<std::string> with = words;
    with.push_back(partial);
    const Match w = match(with, ports);
    c.can_end = w.error.empty() && !complete_forms(w, with.size()).empty();
  }
  if (c.can_end && partial.empty()) closing_choices(m, i, &c);
  return c;
}

namespace {

// Numbers compare by value: Ethernet1/2 before Ethernet1/10.
bool natural_less(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      // Leading zeros are skipped, then the longer run of digits is the larger number, and equal
      // lengths compare as text. No conversion takes place, so long numbers cannot overflow. For
      // Ethernet1/2 and Ethernet1/10 the last runs have lengths 1 and 2, so the first sorts lower.
      size_t ei = i, ej = j;
      while (ei < a.size() && a[ei] == '0') ++ei;
      while (ej < b.size() && b[ej] == '0') ++ej;
      size_t ni = ei, nj = ej;
      while (ni < a.size() && std::isdigit(static_cast<unsigned char>(a[ni]))) ++ni;
      while (nj < b.size() && std::isdigit(static_cast<unsigned char>(b[nj]))) ++nj;
      if (ni - ei != nj - ej) return ni - ei < nj - ej;
      const int cmp = a.compare(ei, ni - ei, b, ej, nj - ej);
      if (cmp != 0) return cmp < 0;
      i = ni;
      j = nj;
      continue;
    }
    const int ca = std::tolower(static_cast<unsigned char>(a[i]));
    const int cb = std::tolower(static_cast<unsigned char>(b[j]));
    if (ca != cb) return ca < cb;
    ++i;
    ++j;
  }
  // One name has run out here, and the one with less left sorts first; if both have ended they
  // rank as equal.
  return a.size() - i < b.size() - j;
}

}  // namespace

std::vector<std::string> completions(std::string_view line, const PortTable& ports) {
  std::vector<std::string> out;
  const bool ends_with_blank = line.empty() || std::isspace(static_cast<unsigned char>(line.back()));
  std::vector<std::string> words = tokenize(line);
  const std::string partial = ends_with_blank || words.empty() ? "" : words.back();
  const Choices c = next_choices(line, ports);
  for (const auto& choice : c.items) {
    if (choice.is_word) {
      if (choice.text != "|") out.push_back(choice.text);
    } else if (choice.text == std::string("<interface>")) {
      // The last item of a list is the one being typed; its short form
      // ("e1/1", "po") stands for the full name.
      const size_t comma = partial.rfind(',');
      const std::string before = comma == std::string::npos ? "" : partial.substr(0, comma + 1);
      const std::string item =
          long_form_prefix(comma == std::string::npos ? partial : partial.substr(comma + 1));
      for (const auto& p : ports)
        if (item.empty() || iprefix(item, p.name)) out.push_back(before + p.name);
    }
  }
  std::sort(out.begin(), out.end(), natural_less);
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace tallix::shell
