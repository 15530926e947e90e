// Which ports a scrape serves: every one, those whose name a regular
// expression matches (include), or all but those (exclude). The expression
// matches anywhere in the name, as the host exporters' device filters do:
// "^Ethernet1/" for slot 1, "^port-channel" for the port-channels.
#ifndef TALLIX_EXPORTER_PORT_FILTER_H
#define TALLIX_EXPORTER_PORT_FILTER_H

#include <memory>
#include <regex>
#include <string>
#include <string_view>

namespace tallix::exporter {

class PortFilter {
 public:
  // False with the reason when the expression does not compile.
  bool set_include(std::string_view expression, std::string* why);
  bool set_exclude(std::string_view expression, std::string* why);
  // Both were given (refused on the command line).
  bool both() const { return include_ && exclude_; }
  bool keeps(const std::string& name) const;

 private:
  std::shared_ptr<const std::regex> include_, exclude_;
};

}  // namespace tallix::exporter

#endif
