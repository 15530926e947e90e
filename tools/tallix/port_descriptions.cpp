/*
 * Sets, removes and reads port descriptions through the platform's calls. A change goes port by
 * port and stops at the first one that fails, leaving the earlier ports changed. Reading gives a
 * map without the ports that have no text, and the lookup answers those with an empty string.
 */
#include "port_descriptions.h"

#include <nlohmann/json.hpp>

#include "command_report.h"
#include "json_output.h"
#include "output.h"
#include "tallix_platform/port_description.h"

namespace tallix::shell {

bool is_description_change(Cmd cmd) { return cmd == Cmd::kSetDescription || cmd == Cmd::kNoDescription; }

Outcome run_description_change(Session& s, const ParsedCommand& c, bool json) {
  // A removal is a change to empty text, so both commands share the check and the loop below.
  const std::string text = c.cmd == Cmd::kSetDescription ? c.text : "";
  if (std::string fault = platform::description_fault(text); !fault.empty())
    return failed(s, c, "a description " + fault, EINVAL);
  nlohmann::ordered_json ports = nlohmann::ordered_json::array();
  std::string out;
  for (const auto& p : c.port_list) {
    std::string why;
    if (const int rc = platform::set_port_description(p.if_index, text, &why); rc != 0) {
      put(out);  // the ports already described
      return failed(s, c, p.name + ": " + (why.empty() ? "the switch did not take it" : why),
                    static_cast<uint32_t>(rc));
    }
    out += p.name + ": description " + (text.empty() ? "removed" : nlohmann::json(text).dump()) + "\n";
    ports.push_back({{"name", p.name}, {"description", text}});
  }
  return put_port_changes(s, c, json, out, std::move(ports));
}

std::map<uint32_t, std::string> port_descriptions() {
  std::vector<platform::PortDescription> all;
  std::map<uint32_t, std::string> out;
  if (platform::fetch_port_descriptions(&all) != 0) return out;
  for (auto& d : all)
    if (!d.text.empty()) out.emplace(d.if_index, std::move(d.text));
  return out;
}

const std::string& description_of(const std::map<uint32_t, std::string>& all, uint32_t if_index) {
  // Static, so a miss can be returned by reference too; a hit refers into `all` and lasts only as
  // long as its entry there.
  static const std::string kNone;
  const auto it = all.find(if_index);
  return it != all.end() ? it->second : kNone;
}

}  // namespace tallix::shell
