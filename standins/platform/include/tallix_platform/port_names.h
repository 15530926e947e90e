/// @file
/// Port names as operators type them: "Ethernet1/5", "ethernet1/5",
/// "eth1/5", "e1/5"; "port-channel7", "portchannel7", "po7"; in any case.
/// One rule for every reader of typed names: the stand-in platform's look-up
/// by name (ifidx_port_by_name, ifidx_find_name) and the operator shell.
#ifndef TALLIX_PLATFORM_PORT_NAMES_H
#define TALLIX_PLATFORM_PORT_NAMES_H

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallix::platform {

/// The kind of port a type word names.
enum class PortKind {
  kNone,  ///< no kind: not a type word of a port name
  kEthernet,  ///< any start of "ethernet" ("e", "eth")
  kPortChannel,  ///< any start of "port-channel" or "portchannel" ("p", "po")
};

/// @cond detail
namespace port_names_detail {

inline bool iprefix(std::string_view typed, std::string_view full) {
  if (typed.empty() || typed.size() > full.size()) return false;
  for (size_t i = 0; i < typed.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(typed[i])) != full[i]) return false;
  return true;
}

// A decimal number of at most five digits (slots and ports fit 16 bits).
inline bool take_number(std::string_view& s, uint32_t* out) {
  size_t n = 0;
  uint32_t v = 0;
  while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) {
    if (n == 5) return false;
    v = v * 10 + static_cast<uint32_t>(s[n] - '0');
    ++n;
  }
  if (n == 0) return false;
  s.remove_prefix(n);
  *out = v;
  return true;
}

}  // namespace port_names_detail
/// @endcond

/// The kind that `word` (letters and '-', case-insensitive) names.
inline PortKind port_kind_of_word(std::string_view word) {
  // "p" and "e" are unambiguous: a chassis has only these two kinds.
  if (port_names_detail::iprefix(word, "ethernet")) return PortKind::kEthernet;
  if (port_names_detail::iprefix(word, "port-channel") || port_names_detail::iprefix(word, "portchannel"))
    return PortKind::kPortChannel;
  return PortKind::kNone;
}

/// The chassis' own spelling of a typed name: "e1/5" -> "Ethernet1/5",
/// "PO7" -> "port-channel7" (numbers without leading zeros). Empty when the
/// text is not a port name of a known kind with its numbers (slot/port for
/// Ethernet, one number for a port-channel).
inline std::string canonical_port_name(std::string_view typed) {
  size_t alpha = 0;
  while (alpha < typed.size() &&
         (std::isalpha(static_cast<unsigned char>(typed[alpha])) || typed[alpha] == '-'))
    ++alpha;
  std::string_view rest = typed.substr(alpha);
  uint32_t a = 0, b = 0;
  switch (port_kind_of_word(typed.substr(0, alpha))) {
    case PortKind::kEthernet:
      if (!port_names_detail::take_number(rest, &a) || rest.empty() || rest.front() != '/') return {};
      rest.remove_prefix(1);
      if (!port_names_detail::take_number(rest, &b) || !rest.empty() || a > 255 || b > 65535) return {};
      return "Ethernet" + std::to_string(a) + "/" + std::to_string(b);
    case PortKind::kPortChannel:
      if (!port_names_detail::take_number(rest, &a) || !rest.empty() || a > 65535) return {};
      return "port-channel" + std::to_string(a);
    case PortKind::kNone: break;
  }
  return {};
}

}  // namespace tallix::platform

#endif
