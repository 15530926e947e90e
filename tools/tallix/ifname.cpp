/*
 * Resolves what an operator typed to an entry of the chassis table, and describes that table for
 * error messages. Text starting with 0x is matched by if_index; other text is split into a type
 * word and numbers, brought to the platform's canonical name and matched by name without regard to
 * case. Three answers keep keywords apart from mistakes: kNo leaves *error alone so the caller can
 * try another reading, while kBad has filled it. *port is written only with kYes.
 */
#include "ifname.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "tallix_platform/port_names.h"

namespace tallix::shell {

namespace {

namespace p = tallix::platform;

using Kind = p::PortKind;

Kind kind_of(std::string_view word) { return p::port_kind_of_word(word); }

// Slot and port numbers are read as the platform reads them.
using p::port_names_detail::take_number;

}  // namespace

// A digit rules the word out, so "e1" is a whole name and not a type word; the dash is let through
// for "port-channel".
bool is_interface_type_word(std::string_view word) {
  for (char c : word)
    if (!std::isalpha(static_cast<unsigned char>(c)) && c != '-') return false;
  return kind_of(word) != Kind::kNone;
}

Fit resolve_interface(std::string_view text, const PortTable& ports, p::PortInfo* port, std::string* error) {
  // An if_index, in hex as the shell and the handlers print it: 0x1a010005.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    uint64_t v = 0;
    for (size_t i = 2; i < text.size(); ++i) {
      const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
      const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : c >= 'a' && c <= 'f'                      ? c - 'a' + 10
                                                                : -1;
      // Index 9 is the eighth digit after "0x", so a ninth is refused before it is added. The
      // value therefore fits in 32 bits, which the cast for the message below relies on.
      if (d < 0 || i > 9) {
        *error =
            "bad if_index '" + std::string(text) + "': expected 0x and up to 8 hex digits, e.g. 0x1a010005";
        return Fit::kBad;
      }
      v = v * 16 + static_cast<uint64_t>(d);
    }
    for (const auto& candidate : ports)
      if (candidate.if_index == v) {
        *port = candidate;
        return Fit::kYes;
      }
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(v));
    *error = std::string("no interface with if_index ") + hex + " on this chassis (it has " +
             describe_ports(ports) + ")";
    return Fit::kBad;
  }
  size_t alpha = 0;
  while (alpha < text.size() && (std::isalpha(static_cast<unsigned char>(text[alpha])) || text[alpha] == '-'))
    ++alpha;
  // A name needs letters followed directly by a digit. "counters" has no digit and "1/5" has no
  // letters, so both are kNo; "vlan10" has the right shape, goes on, and fails as an unknown type.
  if (alpha == 0 || alpha == text.size() || !std::isdigit(static_cast<unsigned char>(text[alpha])))
    return Fit::kNo;
  const std::string_view type_word = text.substr(0, alpha);
  std::string_view rest = text.substr(alpha);
  const std::string typed(text);
  const Kind kind = kind_of(type_word);
  if (kind == Kind::kNone) {
    *error = "unknown interface type '" + std::string(type_word) + "' in '" + typed +
             "': expected ethernet<slot>/<port> (e1/5) or port-channel<number> (po7)";
    return Fit::kBad;
  }
  std::string canonical;
  uint32_t a = 0, b = 0;
  if (kind == Kind::kEthernet) {
    // The checks run from left to right, and take_number moves rest past the digits it read. For
    // "e1/5", rest goes from "1/5" to "/5", loses the slash, and must be empty after the 5. The
    // comma expression drops the slash only once it is known to be there. Slots end at 255 and
    // ports at 65535.
    if (!take_number(rest, &a) || rest.empty() || rest.front() != '/' ||
        (rest.remove_prefix(1), !take_number(rest, &b)) || !rest.empty() || a > 255 || b > 65535) {
      *error = "bad interface name '" + typed + "': expected ethernet<slot>/<port>, e.g. ethernet1/5 or e1/5";
      return Fit::kBad;
    }
    canonical = p::canonical_port_name(text);
  } else {
    if (!take_number(rest, &a) || !rest.empty() || a > 65535) {
      *error = "bad interface name '" + typed + "': expected port-channel<number>, e.g. port-channel7 or po7";
      return Fit::kBad;
    }
    canonical = p::canonical_port_name(text);
  }
  for (const auto& candidate : ports) {
    // Equal lengths are needed first, because the loop below uses one index for both names.
    if (candidate.name.size() != canonical.size()) continue;
    bool same = true;
    for (size_t i = 0; i < canonical.size() && same; ++i)
      same = std::tolower(static_cast<unsigned char>(candidate.name[i])) ==
             std::tolower(static_cast<unsigned char>(canonical[i]));
    if (same) {
      *port = candidate;
      return Fit::kYes;
    }
  }
  *error = "no interface " + canonical + " on this chassis (it has " + describe_ports(ports) + ")";
  return Fit::kBad;
}

// Only the type word is replaced and the rest is kept unchecked, so an unfinished "e1/" becomes
// "Ethernet1/".
std::string long_form_prefix(std::string_view typed) {
  size_t alpha = 0;
  while (alpha < typed.size() &&
         (std::isalpha(static_cast<unsigned char>(typed[alpha])) || typed[alpha] == '-'))
    ++alpha;
  switch (kind_of(typed.substr(0, alpha))) {
    case Kind::kEthernet: return "Ethernet" + std::string(typed.substr(alpha));
    case Kind::kPortChannel: return "port-channel" + std::string(typed.substr(alpha));
    case Kind::kNone: break;
  }
  return std::string(typed);
}

std::string describe_ports(const PortTable& ports) {
  if (ports.empty()) return "no ports";
  // Runs of consecutive port numbers per type and slot, in if_index order.
  std::string out;
  size_t i = 0;
  while (i < ports.size()) {
    // The upper 16 bits of an if_index tell type and slot, the lower 16 the port number. A run
    // ends when either the group changes or a number is skipped: ports 1, 2, 3 and 7 of slot 1
    // read "Ethernet1/1-3, Ethernet1/7". Unsorted ports would give more and shorter runs.
    const uint32_t group = ports[i].if_index & 0xFFFF0000u;
    const uint32_t first = ports[i].if_index & 0xFFFFu;
    uint32_t last = first;
    size_t j = i + 1;
    while (j < ports.size() && (ports[j].if_index & 0xFFFF0000u) == group &&
           (ports[j].if_index & 0xFFFFu) == last + 1) {
      ++last;
      ++j;
    }
    if (!out.empty()) out += ", ";
    out += ports[i].name;
    if (last != first) out += "-" + std::to_string(last);
    i = j;
  }
  return out;
}

}  // namespace tallix::shell
