/*
 * Runs the port state changes and the status view, and puts port states into words for the counter
 * tables and the one-port summary. A change goes to the platform as one request for the whole
 * list, and the states that come back, not the ones asked for, make up the answer. The view joins
 * three sources by if_index: the port table for names and speeds, the fetched states, and the
 * descriptions. Ports without a state are left out of it.
 */
#include "port_state_commands.h"

#include <cerrno>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "command_report.h"
#include "failure_text.h"
#include "json_output.h"
#include "output.h"
#include "port_descriptions.h"
#include "port_words.h"
#include "tallix_frontend/chassis_ports.h"
#include "tallix_platform/port_directory.h"
#include "units.h"
#include "wall_clock.h"

namespace tallix::shell {

namespace {

// Returns a reference into the command or the session, so the result must not outlive either.
const PortTable& named_ports(const Session& s, const ParsedCommand& c) {
  return c.has_port ? c.port_list : s.ports;
}

std::string type_word(uint8_t type) {
  return type == platform::kIfTypePortChannel ? "port-channel"
         : type == platform::kIfTypeEthernet  ? "ethernet"
                                              : "other";
}

}  // namespace

bool is_port_change(Cmd cmd) {
  return cmd == Cmd::kShutdown || cmd == Cmd::kNoShutdown || cmd == Cmd::kSetLinkDown ||
         cmd == Cmd::kSetLinkUp;
}

std::string down_ports_note(const Session& s, const PortStates& states,
                            const std::vector<uint32_t>& if_indexes) {
  std::string list;
  size_t n = 0;
  for (uint32_t if_index : if_indexes) {
    const IfidxPortState* st = find_port_state(states, if_index);
    if (st == nullptr || st->oper_up != 0) continue;
    std::string name;
    for (const auto& p : s.ports)
      if (p.if_index == if_index) name = p.name;
    // A port the session's table does not name is left out of the count as well as the list.
    if (name.empty()) continue;
    // Past twelve names only the count goes on: with 15 ports down, twelve are listed and the line
    // ends "and 3 more".
    if (++n > 12) continue;
    // Only ports that are oper down get here, hence the fixed false: the word is "disabled" or
    // "notconnect".
    list += (list.empty() ? "" : ", ") + name + " (" + port_status_word(st->admin_up != 0, false) + ")";
  }
  if (n == 0) return "";
  if (n > 12) list += " and " + std::to_string(n - 12) + " more";
  return "Down (counting nothing): " + list + ".\n";
}

std::string port_state_text(const PortStates& states, uint32_t if_index) {
  const IfidxPortState* st = find_port_state(states, if_index);
  if (st == nullptr) return "";
  std::string out = std::string(port_status_word(st->admin_up != 0, st->oper_up != 0)) + " (" +
                    state_words(st->admin_up != 0, st->oper_up != 0, st->link_connected != 0) + ")";
  // Without a change there is no time to tell an age from, so this must come before the
  // subtraction below.
  if (st->oper_changes == 0) return out + ", no change since the service started";
  // Nanoseconds are cut to whole seconds: a difference of 192,500,000,000 gives 192, printed as
  // "3m12s". If the clock has stepped back behind the change, age_text shows "0s".
  return out + ", last change " + age_text((wall_now_ns() - st->last_change_unix_ns) / 1'000'000'000) +
         " ago (" + counted(st->oper_changes, "change", "changes") + ")";
}

Outcome run_port_change(Session& s, const ParsedCommand& c, bool json) {
  // Two flags cover the four commands: `admin` picks the kind of request and `up` its direction. A
  // command outside is_port_change would pass here as link down.
  const bool admin = c.cmd == Cmd::kShutdown || c.cmd == Cmd::kNoShutdown;
  const bool up = c.cmd == Cmd::kNoShutdown || c.cmd == Cmd::kSetLinkUp;
  std::vector<uint32_t> if_indexes;
  for (const auto& p : c.port_list) if_indexes.push_back(p.if_index);
  // The whole list is checked before the switch is asked, so one port-channel among the ports
  // refuses the command with no link changed.
  if (!admin)
    for (const auto& p : c.port_list)
      if (p.type != platform::kIfTypeEthernet)
        return failed(s, c, p.name + " has no link of its own: its members' links are its link", EINVAL);
  std::vector<platform::PortState> after;
  std::string why;
  const int rc = platform::set_port_states(admin ? platform::PortChange::kAdmin : platform::PortChange::kLink,
                                           up, if_indexes, &after, &why);
  if (rc != 0) {
    return failed(
        s, c, why.empty() ? "the switch did not take it (" + code_text(static_cast<uint32_t>(rc)) + ")" : why,
        static_cast<uint32_t>(rc));
  }
  nlohmann::ordered_json ports = nlohmann::ordered_json::array();
  std::string text;
  // One state for each port named, in the order first named.
  const std::map<uint32_t, std::string> descriptions = port_descriptions();
  // Points at the names in c.port_list, which must stay unchanged while the map is used. For a
  // port listed twice, emplace keeps the first entry.
  std::unordered_map<uint32_t, const std::string*> names;
  for (const auto& p : c.port_list) names.emplace(p.if_index, &p.name);
  for (const platform::PortState& st : after) {
    const auto named = names.find(st.if_index);
    // A state returned for a port the command did not name is passed over.
    if (named == names.end()) continue;
    const std::string& name = *named->second;
    text += name + ": " + state_words(st.admin_up, st.oper_up, st.connected);
    if (!st.changed) text += " (unchanged)";
    text += "\n";
    ports.push_back({{"name", name},
                     {"description", description_of(descriptions, st.if_index)},
                     {"admin", up_down(st.admin_up)},
                     {"oper", up_down(st.oper_up)},
                     {"link", link_word(st.connected)},
                     {"status", port_status_word(st.admin_up, st.oper_up)},
                     {"changed", st.changed},
                     {"oper_changes", st.oper_changes}});
  }
  return put_port_changes(s, c, json, text, std::move(ports));
}

Outcome run_port_status(Session& s, const ParsedCommand& c, bool json) {
  std::vector<IfidxPortState> states;
  if (uint32_t rc = frontend::port_states(&states); rc != 0)
    return failed(s, c, "the switch did not tell its port states (" + code_text(rc) + ")", rc);
  // Read once, so that the ages in all rows are measured from the same moment, which JSON also
  // reports as sampled_at_ns.
  const int64_t now_ns = wall_now_ns();
  // The lookup is a binary search and works only if the states are in if_index order.
  auto state_of = [&states](uint32_t if_index) { return find_port_state(states, if_index); };
  const PortTable& ports = named_ports(s, c);
  const std::map<uint32_t, std::string> descriptions = port_descriptions();
  if (json) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& p : ports) {
      const IfidxPortState* st = state_of(p.if_index);
      if (st == nullptr) continue;
      list.push_back({{"name", p.name},
                      {"description", description_of(descriptions, p.if_index)},
                      {"if_index", p.if_index},
                      {"status", port_status_word(st->admin_up != 0, st->oper_up != 0)},
                      {"admin", up_down(st->admin_up != 0)},
                      {"oper", up_down(st->oper_up != 0)},
                      {"link", link_word(st->link_connected != 0)},
                      {"speed_bps", p.speed_bps},
                      {"type", type_word(p.type)},
                      {"last_change_unix_ns", st->last_change_unix_ns},
                      {"oper_changes", st->oper_changes}});
    }
    nlohmann::ordered_json j;
    j["interfaces"] = std::move(list);
    j["sampled_at_ns"] = now_ns;
    put(j.dump(s.json_indent) + "\n");
    return Outcome::kHandled;
  }
  // A description column when a port shown has one.
  bool described = false;
  for (const auto& p : ports) described = described || !description_of(descriptions, p.if_index).empty();
  char line[240];
  std::string text;
  // Both formats take the same six arguments. The one without a description column ends in "%s%s",
  // so the empty last argument adds neither text nor a blank.
  std::snprintf(line, sizeof line,
                described ? "%-17s %-11s %6s  %-13s %-13s %s\n" : "%-17s %-11s %6s  %-13s %s%s\n", "Port",
                "Status", "Speed", "Type", "Last change", described ? "Description" : "");
  text += line;
  size_t up = 0, disabled = 0, down = 0;
  // Each port's line; a port without a description ends at its last change.
  for (const auto& p : ports) {
    const IfidxPortState* st = state_of(p.if_index);
    if (st == nullptr) continue;
    // Admin down is tested first here and in the count below, so a disabled port counts as
    // disabled whatever its oper state, and the totals agree with the words in the rows.
    const char* word = port_status_word(st->admin_up != 0, st->oper_up != 0);
    (st->admin_up == 0 ? disabled : st->oper_up != 0 ? up : down) += 1;
    const std::string age = st->oper_changes == 0
                                ? "never"
                                : age_text((now_ns - st->last_change_unix_ns) / 1'000'000'000) + " ago";
    std::snprintf(line, sizeof line,
                  described ? "%-17s %-11s %6s  %-13s %-13s %s\n" : "%-17s %-11s %6s  %-13s %s%s\n",
                  p.name.c_str(), word, human_speed(p.speed_bps).c_str(), type_word(p.type).c_str(),
                  age.c_str(), description_of(descriptions, p.if_index).c_str());
    // With a description column, an empty description leaves padding before the newline: "never"
    // is followed by nine blanks. The loop takes out the character before the newline until it is
    // no longer a blank.
    text += line;
    while (text.size() >= 2 && text[text.size() - 2] == ' ') text.erase(text.size() - 2, 1);
  }
  // The total is the sum of the three counts, so it covers the rows printed, not every port asked
  // for.
  text += counted(up + disabled + down, "port", "ports") + ": " + std::to_string(up) + " connected, " +
          std::to_string(disabled) + " disabled, " + std::to_string(down) + " notconnect.\n";
  put(text);
  return Outcome::kHandled;
}

}  // namespace tallix::shell
