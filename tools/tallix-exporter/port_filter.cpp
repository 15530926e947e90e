/*
 * Compiles the include and exclude expressions once, when they are set, and searches port names
 * with them afterwards. An expression that is not set stays null and filters nothing.
 */
#include "port_filter.h"

namespace tallix::exporter {

namespace {

std::shared_ptr<const std::regex> compile(std::string_view expression, std::string* why) {
  try {
    return std::make_shared<const std::regex>(std::string(expression), std::regex::ECMAScript);
  } catch (const std::regex_error& e) {
    *why = "'" + std::string(expression) + "' is not a regular expression (" + e.what() + ")";
    return nullptr;
  }
}

}  // namespace

// A failed compile stores null, dropping any earlier expression.
bool PortFilter::set_include(std::string_view expression, std::string* why) {
  include_ = compile(expression, why);
  return include_ != nullptr;
}

bool PortFilter::set_exclude(std::string_view expression, std::string* why) {
  exclude_ = compile(expression, why);
  return exclude_ != nullptr;
}

// With include "^Ethernet1/", "Ethernet1/3" stays and "Ethernet2/1" goes.
bool PortFilter::keeps(const std::string& name) const {
  if (include_ && !std::regex_search(name, *include_)) return false;
  return !(exclude_ && std::regex_search(name, *exclude_));
}

}  // namespace tallix::exporter
