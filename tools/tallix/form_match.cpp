#include "form_match.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "iflist.h"
#include "line_words.h"

namespace tallix::shell {

namespace {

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

Fit in_range(const Elem& e, const std::string& t, uint64_t v, uint64_t* out, std::string* error) {
  if (v < e.min || v > e.max) {
    *error = t + " is out of range for " + e.help + ": expected " + e.text;
    return Fit::kBad;
  }
  *out = v;
  return Fit::kYes;
}

Fit try_number(const Elem& e, const std::string& t, uint64_t* out, std::string* error) {
  // A word is not a number; something that starts like one but is not, is a bad one.
  if (t.empty() || (!std::isdigit(static_cast<unsigned char>(t[0])) && t[0] != '-' && t[0] != '+'))
    return Fit::kNo;
  uint64_t hex = 0;
  if (hex_number(t, e, &hex)) return in_range(e, t, hex, out, error);
  if (!std::all_of(t.begin(), t.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    *error = "'" + t + "' is not a number: expected " + e.help + " " + e.text + " (decimal, or hex after 0x)";
    return Fit::kBad;
  }
  uint64_t v = 0;
  for (char c : t) {
    if (v > e.max) break;  // already out of range; stop before it can wrap
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  return in_range(e, t, v, out, error);
}

// A word that starts with a digit is meant as a VLAN list.
Fit take_vlan_list(std::string_view t, VlanRanges* out, std::string* error) {
  if (t.empty() || !std::isdigit(static_cast<unsigned char>(t.front()))) return Fit::kNo;
  return frontend::parse_vlan_list(t, out, error) ? Fit::kYes : Fit::kBad;
}

std::string describe(const Elem& e) {
  switch (e.kind) {
    case ElemKind::kWord: return std::string("'") + e.text + "'";
    case ElemKind::kInterface: return "an interface name (ethernet1/5, e1/5, port-channel7, po7)";
    case ElemKind::kVlanList: return "a VLAN list (e.g. 10-11,20)";
    case ElemKind::kNumber: return std::string(e.help) + " " + e.text;
    case ElemKind::kText: return std::string("a description ") + e.text;
  }
  return e.text;
}

// The keyword a form has as its word `i`, or null when it has a value there
// or ends before it.
const char* keyword_at(const Live& l, size_t i) {
  return i < l.def->elems.size() && l.def->elems[i].kind == ElemKind::kWord ? l.def->elems[i].text : nullptr;
}

// A form complete at "help" swallows the rest of the line as help words, all
// at once (the line may be long): true when one did.
bool take_help_words(Match* m, const std::vector<std::string>& words, size_t i) {
  for (auto& l : m->live)
    if (l.def->cmd == Cmd::kHelp && l.def->elems.size() <= i) {
      l.got.help_words.assign(words.begin() + static_cast<std::ptrdiff_t>(i), words.end());
      m->live = {l};
      return true;
    }
  return false;
}

// The forms whose word `i` is the keyword `t` as typed.
std::vector<Live> fit_keyword(const std::vector<Live>& live, size_t i, const std::string& t) {
  std::vector<Live> next;
  for (const auto& l : live)
    if (const char* k = keyword_at(l, i); k != nullptr && iequal(k, t)) next.push_back(l);
  return next;
}

// The forms that take `t` as the value of their element `i`; *bad is the
// first reason a value of the right kind was refused.
std::vector<Live> fit_value(const std::vector<Live>& live, size_t i, const std::string& t,
                            const PortTable& ports, std::string* bad) {
  std::vector<Live> next;
  for (const auto& l : live) {
    if (i >= l.def->elems.size() || l.def->elems[i].kind == ElemKind::kWord) continue;
    Live candidate = l;
    std::string error;
    const Fit f = take_value(l.def->elems[i], t, ports, &candidate.got, &error);
    if (f == Fit::kYes) next.push_back(std::move(candidate));
    if (f == Fit::kBad && bad->empty()) *bad = error;
  }
  return next;
}

// The forms whose word `i` is the one keyword `t` abbreviates; when it could
// be more than one, none, and *error says which.
std::vector<Live> fit_abbreviation(const std::vector<Live>& live, size_t i, const std::string& t,
                                   std::string* error) {
  std::vector<std::string> keywords;
  for (const auto& l : live)
    if (const char* k = keyword_at(l, i); k != nullptr && iprefix(t, k) &&
                                          t.size() >= l.def->elems[i].min_abbrev &&
                                          std::find(keywords.begin(), keywords.end(), k) == keywords.end())
      keywords.emplace_back(k);
  std::vector<Live> next;
  if (keywords.size() > 1) {
    std::string list;
    for (const auto& x : keywords) list += (list.empty() ? "" : ", ") + x;
    *error = "ambiguous word '" + t + "': it could be " + list;
  } else if (keywords.size() == 1) {
    for (const auto& l : live)
      if (const char* k = keyword_at(l, i); k != nullptr && k == keywords[0]) next.push_back(l);
  }
  return next;
}

// Why word `i` fits none of the live forms.
std::string no_fit(const std::vector<Live>& live, const std::vector<std::string>& words, size_t i,
                   const std::string& bad) {
  if (!bad.empty()) return bad;
  const std::string after = i == 0 ? "" : " after '" + join(words, i) + "'";
  const std::string expected = expected_list(live, i);
  if (expected.empty()) return "unexpected '" + words[i] + "'" + after + ": the command ends there";
  return "unknown word '" + words[i] + "'" + after + ": expected " + expected;
}

}  // namespace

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
    case ElemKind::kText: got->text = t; return Fit::kYes;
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

std::string expected_list(const std::vector<Live>& live, size_t i) {
  std::vector<std::string> expected;
  for (const auto& l : live)
    if (i < l.def->elems.size()) {
      std::string d = describe(l.def->elems[i]);
      if (std::find(expected.begin(), expected.end(), d) == expected.end()) expected.push_back(d);
    }
  std::string list;
  for (size_t k = 0; k < expected.size(); ++k)
    list += (k == 0 ? "" : k + 1 == expected.size() ? " or " : ", ") + expected[k];
  return list;
}

Match match(const std::vector<std::string>& words, const PortTable& ports) {
  Match m;
  for (const auto& def : command_forms()) m.live.push_back(Live{&def, ParsedCommand{}});
  for (size_t i = 0; i < words.size(); ++i) {
    if (take_help_words(&m, words, i)) return m;
    // The word as typed, else a value, else an abbreviation of one keyword.
    std::string bad;
    std::vector<Live> next = fit_keyword(m.live, i, words[i]);
    if (next.empty()) next = fit_value(m.live, i, words[i], ports, &bad);
    if (next.empty()) next = fit_abbreviation(m.live, i, words[i], &m.error);
    if (next.empty()) {
      if (m.error.empty()) m.error = no_fit(m.live, words, i, bad);
      m.live.clear();
      return m;
    }
    m.live = std::move(next);
  }
  return m;
}

std::vector<const Live*> complete_forms(const Match& m, size_t nwords) {
  std::vector<const Live*> out;
  for (const auto& l : m.live)
    if (l.def->elems.size() <= nwords) out.push_back(&l);
  return out;
}

}  // namespace tallix::shell
