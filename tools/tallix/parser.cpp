#include "parser.h"

#include <algorithm>
#include <cctype>

#include "iflist.h"
#include "output_filter.h"

namespace tallix::shell {

namespace {

bool iequal(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool iprefix(std::string_view typed, std::string_view full) {
  return typed.size() <= full.size() && iequal(typed, full.substr(0, typed.size()));
}

std::vector<std::string> split(std::string_view line) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    size_t j = i;
    while (j < line.size() && !std::isspace(static_cast<unsigned char>(line[j]))) ++j;
    if (j > i) out.emplace_back(line.substr(i, j - i));
    i = j;
  }
  return out;
}

// "| json" at the end may be written "|json" or "| json"; a name typed as
// "ethernet 1/5" after "interface" becomes one word.
std::vector<std::string> tokenize(std::string_view line) {
  std::vector<std::string> raw = split(line);
  std::vector<std::string> out;
  for (size_t i = 0; i < raw.size(); ++i) {
    const std::string& t = raw[i];
    if (t.size() > 1 && t.front() == '|') {
      out.emplace_back("|");
      out.push_back(t.substr(1));
      continue;
    }
    // "show interfaces counters": the plural is the same word.
    if (iequal(t, "interfaces")) {
      out.emplace_back("interface");
      continue;
    }
    if (!out.empty() && iprefix(out.back(), "interface") && is_interface_type_word(t) && i + 1 < raw.size() &&
        std::isdigit(static_cast<unsigned char>(raw[i + 1].front()))) {
      out.push_back(t + raw[i + 1]);
      ++i;
      continue;
    }
    out.push_back(t);
  }
  return out;
}

std::string join(const std::vector<std::string>& words, size_t n) {
  std::string out;
  for (size_t i = 0; i < n && i < words.size(); ++i) {
    if (i != 0) out += ' ';
    out += words[i];
  }
  return out;
}

std::string describe(const Elem& e) {
  switch (e.kind) {
    case ElemKind::kWord: return std::string("'") + e.text + "'";
    case ElemKind::kInterface: return "an interface name (ethernet1/5, e1/5, port-channel7, po7)";
    case ElemKind::kVlanList: return "a VLAN list (e.g. 10-11,20)";
    case ElemKind::kNumber: return std::string(e.help) + " " + e.text;
  }
  return e.text;
}

struct Live {
  const CommandDef* def;
  ParsedCommand got;
};

// 0x and hex digits, as the shell prints ids: false when it is not that.
bool hex_number(const std::string& t, const Elem& e, uint64_t* out) {
  if (t.size() < 3 || t[0] != '0' || (t[1] != 'x' && t[1] != 'X')) return false;
  uint64_t v = 0;
  for (size_t i = 2; i < t.size(); ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(t[i])));
    if (!std::isxdigit(static_cast<unsigned char>(c)) || v > e.max) return false;
    v = v * 16 + static_cast<uint64_t>(c <= '9' ? c - '0' : c - 'a' + 10);
  }
  *out = v;
  return true;
}

Fit try_number(const Elem& e, const std::string& t, uint64_t* out, std::string* error) {
  // A word is not a number; something that starts like one but is not, is a bad one.
  if (t.empty() || (!std::isdigit(static_cast<unsigned char>(t[0])) && t[0] != '-' && t[0] != '+'))
    return Fit::kNo;
  uint64_t hex = 0;
  if (hex_number(t, e, &hex)) {
    if (hex < e.min || hex > e.max) {
      *error = t + " is out of range for " + e.help + ": expected " + e.text;
      return Fit::kBad;
    }
    *out = hex;
    return Fit::kYes;
  }
  if (t.empty() ||
      !std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    *error = "'" + t + "' is not a number: expected " + e.help + " " + e.text + " (decimal, or hex after 0x)";
    return Fit::kBad;
  }
  uint64_t v = 0;
  for (char c : t) {
    if (v > e.max) break;  // already out of range; stop before it can wrap
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < e.min || v > e.max) {
    *error = t + " is out of range for " + e.help + ": expected " + e.text;
    return Fit::kBad;
  }
  *out = v;
  return Fit::kYes;
}

// A word that starts with a digit is meant as a VLAN list.
Fit take_vlan_list(std::string_view t, VlanRanges* out, std::string* error) {
  if (t.empty() || !std::isdigit(static_cast<unsigned char>(t.front()))) return Fit::kNo;
  return frontend::parse_vlan_list(t, out, error) ? Fit::kYes : Fit::kBad;
}

// Takes the value of element `e` from word `t` into `got`.
Fit take_value(const Elem& e, const std::string& t, const PortTable& ports, ParsedCommand* got,
               std::string* error) {
  switch (e.kind) {
    case ElemKind::kWord: return Fit::kNo;
    case ElemKind::kInterface: {
      Fit f = resolve_interface_list(t, ports, &got->port_list, error);
      if (f == Fit::kYes) {
        got->has_port = true;
        got->port = got->port_list.front();
      }
      return f;
    }
    case ElemKind::kVlanList: {
      Fit f = take_vlan_list(t, &got->vlans, error);
      if (f == Fit::kYes) got->has_vlans = true;
      return f;
    }
    case ElemKind::kNumber: {
      uint64_t v = 0;
      Fit f = try_number(e, t, &v, error);
      if (f != Fit::kYes) return f;
      if (e.slot == Slot::kWatchSeconds) {
        got->watch_seconds = static_cast<uint32_t>(v);
      } else {
        got->number = static_cast<uint32_t>(v);
        got->has_number = true;
      }
      return f;
    }
  }
  return Fit::kNo;
}

struct Match {
  std::vector<Live> live;
  std::string error;  // set when a word fitted no command
};

// Runs the words through every command form; `help` takes any words after it.
Match match(const std::vector<std::string>& words, const PortTable& ports) {
  Match m;
  for (const auto& def : command_forms()) m.live.push_back(Live{&def, ParsedCommand{}});
  for (size_t i = 0; i < words.size(); ++i) {
    const std::string& t = words[i];
    std::vector<Live> next;
    // A form that is complete at "help" swallows the rest as help words, all
    // at once (the line may be long).
    for (auto& l : m.live)
      if (l.def->cmd == Cmd::kHelp && l.def->elems.size() <= i) {
        l.got.help_words.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
        m.live = {l};
        return m;
      }
    // 1. the word as typed
    for (const auto& l : m.live)
      if (i < l.def->elems.size() && l.def->elems[i].kind == ElemKind::kWord &&
          iequal(l.def->elems[i].text, t))
        next.push_back(l);
    // 2. a value
    std::string bad;
    if (next.empty()) {
      for (const auto& l : m.live) {
        if (i >= l.def->elems.size() || l.def->elems[i].kind == ElemKind::kWord) continue;
        Live candidate = l;
        std::string error;
        Fit f = take_value(l.def->elems[i], t, ports, &candidate.got, &error);
        if (f == Fit::kYes) next.push_back(std::move(candidate));
        if (f == Fit::kBad && bad.empty()) bad = error;
      }
    }
    // 3. an abbreviation of exactly one keyword
    if (next.empty()) {
      std::vector<std::string> words_here;
      for (const auto& l : m.live)
        if (i < l.def->elems.size() && l.def->elems[i].kind == ElemKind::kWord &&
            iprefix(t, l.def->elems[i].text) && t.size() >= l.def->elems[i].min_abbrev &&
            std::find(words_here.begin(), words_here.end(), l.def->elems[i].text) == words_here.end())
          words_here.emplace_back(l.def->elems[i].text);
      if (words_here.size() > 1) {
        std::string list;
        for (const auto& x : words_here) list += (list.empty() ? "" : ", ") + x;
        m.error = "ambiguous word '" + t + "': it could be " + list;
        m.live.clear();
        return m;
      }
      if (words_here.size() == 1)
        for (const auto& l : m.live)
          if (i < l.def->elems.size() && l.def->elems[i].kind == ElemKind::kWord &&
              l.def->elems[i].text == words_here[0])
            next.push_back(l);
    }
    if (next.empty()) {
      const std::string after = i == 0 ? "" : " after '" + join(words, i) + "'";
      if (!bad.empty()) {
        m.error = bad;
      } else {
        std::vector<std::string> expected;
        for (const auto& l : m.live)
          if (i < l.def->elems.size()) {
            std::string d = describe(l.def->elems[i]);
            if (std::find(expected.begin(), expected.end(), d) == expected.end()) expected.push_back(d);
          }
        if (expected.empty()) {
          m.error = "unexpected '" + t + "'" + after + ": the command ends there";
        } else {
          std::string list;
          for (size_t k = 0; k < expected.size(); ++k)
            list += (k == 0 ? "" : k + 1 == expected.size() ? " or " : ", ") + expected[k];
          m.error = "unknown word '" + t + "'" + after + ": expected " + list;
        }
      }
      m.live.clear();
      return m;
    }
    m.live = std::move(next);
  }
  return m;
}

// The forms complete after the words matched so far.
std::vector<const Live*> complete_forms(const Match& m, size_t nwords) {
  std::vector<const Live*> out;
  for (const auto& l : m.live)
    if (l.def->elems.size() <= nwords) out.push_back(&l);
  return out;
}

}  // namespace

ParseResult parse_line(std::string_view line, const PortTable& ports) {
  ParseResult r;
  std::vector<std::string> words = tokenize(line);
  if (words.empty() || words.front().front() == '#' || words.front().front() == '!') return r;
  // Output filters close the line: everything from the first "|".
  FilterChain chain;
  const auto bar = std::find(words.begin(), words.end(), std::string("|"));
  if (bar != words.end()) {
    std::string error;
    if (!parse_filters(std::vector<std::string>(bar, words.end()), &chain, &error)) {
      r.status = ParseResult::kError;
      r.error = error;
      return r;
    }
    words.erase(bar, words.end());
  }
  const bool json = chain.json;
  // "local" and "local reset" close a clear command.
  bool local = false, local_reset = false;
  if (words.size() >= 3 && iprefix(words.back(), "reset") && words.back().size() >= 2 &&
      iequal(words[words.size() - 2], "local")) {
    local = local_reset = true;
    words.resize(words.size() - 2);
  } else if (words.size() >= 3 && iprefix(words.back(), "local") && words.back().size() >= 3) {
    local = true;
    words.pop_back();
  }
  if (words.empty()) {
    r.status = ParseResult::kError;
    r.error = "an output filter needs a command before it";
    return r;
  }
  Match m = match(words, ports);
  if (!m.error.empty()) {
    r.status = ParseResult::kError;
    r.error = m.error;
    return r;
  }
  auto done = complete_forms(m, words.size());
  if (done.empty()) {
    std::vector<std::string> expected;
    for (const auto& l : m.live) {
      std::string d = describe(l.def->elems[words.size()]);
      if (std::find(expected.begin(), expected.end(), d) == expected.end()) expected.push_back(d);
    }
    std::string list;
    for (size_t k = 0; k < expected.size(); ++k)
      list += (k == 0 ? "" : k + 1 == expected.size() ? " or " : ", ") + expected[k];
    r.status = ParseResult::kError;
    r.error = "incomplete command '" + join(words, words.size()) + "': expected " + list;
    return r;
  }
  const Live& chosen = *done.front();
  r.command = chosen.got;
  r.command.cmd = chosen.def->cmd;
  r.command.def = chosen.def;
  r.command.watch = (chosen.def->flags & kWatchForm) != 0;
  if (json && (chosen.def->flags & (kJsonOk | kJsonResult)) == 0) {
    r.status = ParseResult::kError;
    r.error = "'| json' does not apply to '" + join(words, words.size()) +
              "': it applies to show interface and show vlan counters, clears and set port-rate";
    return r;
  }
  if (local && chosen.def->cmd != Cmd::kClearIntf && chosen.def->cmd != Cmd::kClearAllIntf &&
      chosen.def->cmd != Cmd::kClearVlanAll && chosen.def->cmd != Cmd::kClearVlanList) {
    r.status = ParseResult::kError;
    r.error = "'local' applies to clear commands only, not to '" + join(words, words.size()) + "'";
    return r;
  }
  r.command.local = local;
  r.command.local_reset = local_reset;
  r.command.json = json;
  r.command.filters = std::move(chain.filters);
  r.status = ParseResult::kOk;
  return r;
}

Choices next_choices(std::string_view line, const PortTable& ports) {
  Choices c;
  std::vector<std::string> words = tokenize(line);
  std::string partial;
  const bool ends_with_blank = line.empty() || std::isspace(static_cast<unsigned char>(line.back()));
  if (!ends_with_blank && !words.empty()) {
    partial = words.back();
    words.pop_back();
  }
  if (!words.empty() && words.back() == "|") {
    for (const auto& f : filter_words())
      if (iprefix(partial, f.word)) c.items.push_back(Choice{f.word, f.help, true});
    return c;
  }
  // After a filter and its words, only another filter may follow.
  if (std::find(words.begin(), words.end(), std::string("|")) != words.end()) {
    c.can_end = true;
    if (partial.empty()) c.items.push_back(Choice{"|", "another output filter", true});
    return c;
  }
  Match m = match(words, ports);
  if (!m.error.empty()) {
    c.error = m.error;
    return c;
  }
  const size_t i = words.size();
  bool help_open = false;
  for (const auto& l : m.live) {
    if (l.def->cmd == Cmd::kHelp && l.def->elems.size() <= i) help_open = true;
    if (l.def->elems.size() <= i) {
      c.can_end = true;
      continue;
    }
    const Elem& e = l.def->elems[i];
    Choice choice{e.text, e.help, e.kind == ElemKind::kWord};
    if (choice.is_word && (!iprefix(partial, e.text) || (!partial.empty() && partial.size() < e.min_abbrev)))
      continue;
    if (!choice.is_word && !partial.empty()) {
      ParsedCommand scratch;
      std::string error;
      const Fit f = take_value(e, partial, ports, &scratch, &error);
      if (f == Fit::kNo && !(e.kind == ElemKind::kInterface && is_interface_type_word(partial))) continue;
    }
    bool seen = false;
    for (const auto& x : c.items) seen = seen || x.text == choice.text;
    if (!seen) c.items.push_back(std::move(choice));
  }
  if (help_open) c.items.clear();
  // A word being typed: the command can end only if it ends with that word.
  if (!partial.empty() && !help_open) {
    std::vector<std::string> with = words;
    with.push_back(partial);
    const Match w = match(with, ports);
    c.can_end = w.error.empty() && !complete_forms(w, with.size()).empty();
  }
  if (c.can_end && partial.empty()) {
    for (const auto& l : m.live)
      if (l.def->elems.size() <= i &&
          (l.def->cmd == Cmd::kClearIntf || l.def->cmd == Cmd::kClearAllIntf ||
           l.def->cmd == Cmd::kClearVlanAll || l.def->cmd == Cmd::kClearVlanList)) {
        c.items.push_back(Choice{
            "local", "a baseline of your own instead of clearing the service (local reset drops it)", true});
        break;
      }
    for (const auto& l : m.live)
      if (l.def->elems.size() <= i && l.def->cmd != Cmd::kHelp && l.def->cmd != Cmd::kExit) {
        c.items.push_back(Choice{"|", "an output filter: include, exclude, count, json", true});
        break;
      }
  }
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
