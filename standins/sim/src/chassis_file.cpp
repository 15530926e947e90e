// The chassis-file reader.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <tuple>

#include "tallix_platform/ifidx.h"
#include "tallix_platform/port_description.h"
#include "tallix_sim/chassis.h"

namespace tallix::sim {

namespace {

// A whole decimal number in [lo, hi].
bool number(const std::string& s, uint64_t lo, uint64_t hi, uint64_t* out) {
  // Twelve digits at most keep the sum below 10^12, so v cannot overflow before the range check.
  // Leading zeros count towards the twelve.
  if (s.empty() || s.size() > 12) return false;
  uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint64_t>(c - '0');
  }
  if (v < lo || v > hi) return false;
  *out = v;
  return true;
}

// "A" or "A-B" with lo <= A <= B <= hi.
bool range(const std::string& s, uint64_t lo, uint64_t hi, uint64_t* a, uint64_t* b) {
  // Only the first dash splits the word. In "1-2-3" the second half is "2-3", which number()
  // refuses for its dash, and "5-" fails on its empty half. After a failure *a may already be
  // written, so callers must not use it.
  auto dash = s.find('-');
  if (dash == std::string::npos) {
    if (!number(s, lo, hi, a)) return false;
    *b = *a;
    return true;
  }
  return number(s.substr(0, dash), lo, hi, a) && number(s.substr(dash + 1), lo, hi, b) && *a <= *b;
}

// Splits off the last letter as the unit and multiplies: "25G" is 25 times 10^9. A unit on its own
// has no number and is refused by the length check.
bool speed(const std::string& s, uint64_t* bps) {
  if (s.size() < 2) return false;
  uint64_t unit;
  switch (s.back()) {
    case 'G':
    case 'g': unit = 1'000'000'000ull; break;
    case 'M':
    case 'm': unit = 1'000'000ull; break;
    default: return false;
  }
  uint64_t n;
  if (!number(s.substr(0, s.size() - 1), 1, 1'000'000, &n)) return false;
  *bps = n * unit;
  // The limits apply to the product, whichever unit was used: "5M" is too slow, while "1600G" and
  // "1600000M" are both the highest speed taken. The largest product, 10^15, still fits in 64
  // bits.
  return *bps >= 10'000'000ull && *bps <= 1'600'000'000'000ull;
}

// "SLOT/PORT"
bool member(const std::string& s, uint32_t* if_index) {
  // The bounds of 32 and 4096 make the narrowing casts below lossless. A second slash, as in
  // "1/2/3", ends up in the port part and is refused there as a non-digit.
  auto slash = s.find('/');
  uint64_t slot, port;
  if (slash == std::string::npos || !number(s.substr(0, slash), 1, 32, &slot) ||
      !number(s.substr(slash + 1), 1, 4096, &port))
    return false;
  *if_index = platform::make_if_index(platform::kIfTypeEthernet, static_cast<uint8_t>(slot),
                                      static_cast<uint16_t>(port));
  return true;
}

// The ports a state statement names: "SLOT/FIRST[-LAST]", "poN" or
// "port-channelN"; false when the word is neither.
bool state_ports(const std::string& s, std::vector<uint32_t>* out) {
  // The order of the prefixes does not matter: "port-channel7" tried as "po" leaves "rt-channel7",
  // which is no number. A port-channel number out of range, such as "po0", falls through and is
  // refused below for want of a slash.
  for (const char* prefix : {"port-channel", "po"}) {
    const size_t n = std::strlen(prefix);
    uint64_t pc;
    if (s.size() > n && s.compare(0, n, prefix) == 0 && number(s.substr(n), 1, 4096, &pc)) {
      out->push_back(platform::make_if_index(platform::kIfTypePortChannel, 0, static_cast<uint16_t>(pc)));
      return true;
    }
  }
  auto slash = s.find('/');
  uint64_t slot, first, last;
  if (slash == std::string::npos || !number(s.substr(0, slash), 1, 32, &slot) ||
      !range(s.substr(slash + 1), 1, 4096, &first, &last))
    return false;
  // Appends without clearing, so that a statement with several words gathers all its ports in one
  // list: "1/3-5" adds three indexes.
  for (uint64_t p = first; p <= last; ++p)
    out->push_back(platform::make_if_index(platform::kIfTypeEthernet, static_cast<uint8_t>(slot),
                                           static_cast<uint16_t>(p)));
  return true;
}

// A "description PORT TEXT" line: true with its port word and its text
// (blanks at its ends left out); false for any other line.
bool description_statement(const std::string& raw, std::string* port, std::string* text) {
  constexpr std::string_view kBlanks = " \t\r";
  constexpr std::string_view kWord = "description";
  // Works on the raw line rather than on split words, so that the blanks inside the description
  // are kept as written.
  const size_t start = raw.find_first_not_of(kBlanks);
  if (start == std::string::npos || raw.compare(start, kWord.size(), kWord) != 0) return false;
  size_t at = start + kWord.size();
  if (at < raw.size() && kBlanks.find(raw[at]) == std::string_view::npos) return false;  // "descriptionX"
  const size_t port_at = raw.find_first_not_of(kBlanks, at);
  if (port_at == std::string::npos) return true;  // no port: *port empty
  // When the port word ends the line the search gives npos, which min() turns into the line's
  // length; the text is then left empty.
  const size_t port_end = std::min(raw.find_first_of(kBlanks, port_at), raw.size());
  *port = raw.substr(port_at, port_end - port_at);
  const size_t text_at = raw.find_first_not_of(kBlanks, port_end);
  if (text_at != std::string::npos) {
    // Cannot be npos, as text_at has already found a non-blank. Since '\r' counts as a blank, a
    // line ending in CR LF leaves no CR in the description.
    const size_t text_end = raw.find_last_not_of(kBlanks);
    *text = raw.substr(text_at, text_end + 1 - text_at);
  }
  return true;
}

}  // namespace

// The first pass adds Ethernet ports and VLANs at once but holds back port-channels, states and
// descriptions with their line numbers. These are resolved after the sort, so a statement may name
// a port that a later line defines. The first error ends the parse, and *out is assigned only at
// the very end, so a failure leaves it as it was.
bool parse_chassis(const std::string& text, Chassis* out, std::string* error) {
  Chassis c;
  std::vector<std::pair<size_t, Interface>>
      channels;  // line number, port-channel (members checked at the end)
  // line number, statement, the ports it names (checked once every port is known)
  std::vector<std::tuple<size_t, std::string, std::vector<uint32_t>>> states;
  std::istringstream in(text);
  std::string raw;
  size_t line_no = 0;
  // Reads line_no by reference. The passes after the reading loop therefore set line_no to the
  // stored line before they check anything, or the message would name the last line of the text.
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(line_no) + ": " + why;
    return false;
  };
  // line number, the port, its description
  std::vector<std::tuple<size_t, std::vector<uint32_t>, std::string>> descriptions;
  while (std::getline(in, raw)) {
    ++line_no;
    // A description is the rest of its line, a '#' in it included.
    if (std::string port, label; description_statement(raw, &port, &label)) {
      std::vector<uint32_t> named;
      // state_ports() also takes ranges, so the count is checked here: "1/1-4" names four ports
      // and is refused, while "1/1-1" names one and passes.
      if (port.empty() || !state_ports(port, &named) || named.size() != 1)
        return fail("expected: description SLOT/PORT|poN TEXT (one port)");
      if (std::string fault = platform::description_fault(label); !fault.empty())
        return fail("the description " + fault);
      descriptions.emplace_back(line_no, std::move(named), std::move(label));
      continue;
    }
    // Must come after the description check above, which keeps a '#'. "vlan 10 # lab" is cut to
    // "vlan 10 ", and a line with nothing but a comment has no words left and is skipped.
    if (auto hash = raw.find('#'); hash != std::string::npos) raw.resize(hash);
    std::istringstream words(raw);
    std::vector<std::string> w;
    for (std::string x; words >> x;) w.push_back(x);
    if (w.empty()) continue;
    if (w[0] == "ethernet") {
      uint64_t slot, first, last, bps;
      if (w.size() != 4) return fail("expected: ethernet SLOT FIRST[-LAST] SPEED");
      if (!number(w[1], 1, 32, &slot)) return fail("slot must be 1 to 32");
      if (!range(w[2], 1, 4096, &first, &last)) return fail("ports must be 1 to 4096, FIRST-LAST ascending");
      if (!speed(w[3], &bps)) return fail("speed must look like 10G, 25G, 100G or 100M");
      for (uint64_t p = first; p <= last; ++p) {
        if (c.interfaces.size() >= kMaxInterfaces)
          return fail("more than " + std::to_string(kMaxInterfaces) + " interfaces");
        Interface i;
        i.type = platform::kIfTypeEthernet;
        i.slot = static_cast<uint8_t>(slot);
        i.port = static_cast<uint16_t>(p);
        i.if_index = platform::make_if_index(i.type, i.slot, i.port);
        i.name = "Ethernet" + std::to_string(slot) + "/" + std::to_string(p);
        i.speed_bps = bps;
        c.interfaces.push_back(std::move(i));
      }
    } else if (w[0] == "port-channel") {
      uint64_t n;
      if (w.size() < 2 || !number(w[1], 1, 4096, &n))
        return fail("expected: port-channel N [SLOT/PORT ...], N 1 to 4096");
      if (c.interfaces.size() + channels.size() >= kMaxInterfaces)
        return fail("more than " + std::to_string(kMaxInterfaces) + " interfaces");
      Interface i;
      i.type = platform::kIfTypePortChannel;
      i.port = static_cast<uint16_t>(n);
      i.if_index = platform::make_if_index(i.type, 0, i.port);
      i.name = "port-channel" + std::to_string(n);
      for (size_t k = 2; k < w.size(); ++k) {
        // Only the form of the member is checked here; whether the chassis has that port is known
        // once all lines are read.
        uint32_t m;
        if (!member(w[k], &m)) return fail("member '" + w[k] + "' is not SLOT/PORT");
        i.members.push_back(m);
      }
      channels.emplace_back(line_no, std::move(i));
    } else if (w[0] == "vlan") {
      if (w.size() < 2) return fail("expected: vlan ID[-ID] ...");
      for (size_t k = 1; k < w.size(); ++k) {
        uint64_t a, b;
        if (!range(w[k], 1, 4094, &a, &b))
          return fail("VLAN '" + w[k] + "' is not an id or range within 1-4094");
        // Repeated and overlapping ids are allowed here and reduced to one each by the sort and
        // unique at the end.
        for (uint64_t v = a; v <= b; ++v) c.vlans.push_back(static_cast<uint32_t>(v));
      }
    } else if (w[0] == "shutdown" || w[0] == "unplugged") {
      if (w.size() < 2) return fail("expected: " + w[0] + " SLOT/PORT[-LAST]|poN ...");
      std::vector<uint32_t> named;
      for (size_t k = 1; k < w.size(); ++k)
        if (!state_ports(w[k], &named)) return fail("'" + w[k] + "' is not SLOT/PORT[-LAST] or poN");
      states.emplace_back(line_no, w[0], std::move(named));
    } else {
      return fail("unknown statement '" + w[0] + "'");
    }
  }
  auto by_index = [](const Interface& a, const Interface& b) { return a.if_index < b.if_index; };
  // find() and the lower_bound searches below need this order. It also puts equal indexes side by
  // side: "ethernet 1 1-4" and "ethernet 1 4-8" both create 1/4, which the next loop reports.
  std::sort(c.interfaces.begin(), c.interfaces.end(), by_index);
  for (size_t k = 1; k < c.interfaces.size(); ++k)
    if (c.interfaces[k].if_index == c.interfaces[k - 1].if_index) {
      line_no = 0;
      return fail(c.interfaces[k].name + " is defined twice");
    }
  for (auto& [where, pc] : channels) {
    line_no = where;
    uint64_t total = 0;
    for (uint32_t m : pc.members) {
      const Interface* port = c.find(m);
      if (port == nullptr || port->type != platform::kIfTypeEthernet)
        return fail("member of " + pc.name + " is not an Ethernet port of the chassis");
      total += port->speed_bps;
    }
    // The speed is the sum of the members': two 100G ports make 200G. Each Ethernet port has at
    // least 10M, so a total of 0 means there are no members, and 10G is used.
    pc.speed_bps = total != 0 ? total : 10'000'000'000ull;
  }
  for (auto& [where, pc] : channels) {
    line_no = where;
    // Each port-channel is inserted at its sorted place before the next one is looked up, so a
    // second "port-channel 3" is found here and the binary searches stay valid.
    if (c.find(pc.if_index) != nullptr) return fail(pc.name + " is defined twice");
    c.interfaces.insert(std::upper_bound(c.interfaces.begin(), c.interfaces.end(), pc, by_index), pc);
  }
  // Runs after the port-channels are inserted, since "shutdown po7" must find them. It searches
  // again by hand because find() returns a pointer to const and the entry is changed here.
  for (auto& [where, what, named] : states) {
    line_no = where;
    for (uint32_t if_index : named) {
      auto it = std::lower_bound(c.interfaces.begin(), c.interfaces.end(), if_index,
                                 [](const Interface& i, uint32_t v) { return i.if_index < v; });
      if (it == c.interfaces.end() || it->if_index != if_index)
        return fail(what + " names a port the chassis does not have");
      if (what == "shutdown") {
        it->admin_up = false;
      } else if (it->type != platform::kIfTypeEthernet) {
        // Reached only for "unplugged": "shutdown po7" is accepted, "unplugged po7" is not.
        return fail("unplugged takes Ethernet ports (a port-channel's link is its members')");
      } else {
        it->connected = false;
      }
    }
  }
  for (auto& [where, named, label] : descriptions) {
    line_no = where;
    // named[0] exists because the reading loop accepted exactly one port per description.
    auto it = std::lower_bound(c.interfaces.begin(), c.interfaces.end(), named[0],
                               [](const Interface& i, uint32_t v) { return i.if_index < v; });
    if (it == c.interfaces.end() || it->if_index != named[0])
      return fail("description names a port the chassis does not have");
    // A second description for the same port replaces the first, so the later line wins.
    it->description = std::move(label);
  }
  std::sort(c.vlans.begin(), c.vlans.end());
  // unique() drops only neighbours that are equal, so the sort must come first: "vlan 10-20 15"
  // keeps 15 once. has_vlan() and vlan_at_or_after() also depend on the sorted order.
  c.vlans.erase(std::unique(c.vlans.begin(), c.vlans.end()), c.vlans.end());
  *out = std::move(c);
  return true;
}

namespace {

bool check_stat(const std::string& path, const struct stat& st, std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = path + ": " + why;
    return false;
  };
  // Tested before the general check, which would refuse a directory too but with a less exact
  // message.
  if (S_ISDIR(st.st_mode)) return fail("is a directory, not a chassis file");
  if (!S_ISREG(st.st_mode)) return fail("is not a regular file (a chassis file is)");
  // A file of exactly the limit passes, here and in the check after reading.
  if (st.st_size > static_cast<off_t>(kMaxChassisFileBytes)) return fail("is larger than 1 MiB");
  return true;
}

}  // namespace

bool read_chassis_file(const std::string& path, std::string* text, std::string* error) {
  // O_NONBLOCK: opening a FIFO does not wait for a writer; it is refused
  // as not a regular file right after.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (error) *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && check_stat(path, st, error);
  std::string got;
  // The size may change after fstat: at most the limit and one byte are
  // read, and one byte more than the limit is refused.
  while (ok && got.size() <= kMaxChassisFileBytes) {
    char chunk[16384];
    // The loop condition keeps this at 1 or more, so a read of 0 bytes can only mean the end of
    // the file. With the limit already reached, one last byte is asked for to tell a full file
    // from one that is too large.
    const size_t want = std::min(sizeof chunk, kMaxChassisFileBytes + 1 - got.size());
    const ssize_t n = read(fd, chunk, want);
    // A signal interrupted the read before any data came; got is unchanged and the same read is
    // tried again.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (error) *error = "cannot read " + path + ": " + std::strerror(errno);
      // Ends the loop through ok instead of returning, so that close() below is reached.
      ok = false;
    } else if (n == 0) {
      break;
    } else {
      got.append(chunk, static_cast<size_t>(n));
    }
  }
  close(fd);
  if (ok && got.size() > kMaxChassisFileBytes) {
    if (error) *error = path + ": is larger than 1 MiB";
    ok = false;
  }
  // The caller's text changes only when the whole file was read and is within the limit; a partial
  // read is dropped.
  if (ok) *text = std::move(got);
  return ok;
}

bool load_chassis_file(const std::string& path, Chassis* out, std::string* error) {
  std::string text;
  // The parser runs only after a complete read. Errors of the reader name the path, those of the
  // parser name the line.
  return read_chassis_file(path, &text, error) && parse_chassis(text, out, error);
}

}  // namespace tallix::sim
