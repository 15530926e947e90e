// Where the exporter's switch is: a simulated switch inside the exporter
// (--embedded), or the statistics daemon reached through its run directory
// (--connect), whose chassis the exporter fetches before its first scrape.
#ifndef TALLIX_EXPORTER_SWITCH_LINK_H
#define TALLIX_EXPORTER_SWITCH_LINK_H

#include <cstdint>
#include <memory>
#include <string>

#include "options.h"

namespace tallix::exporter {

class SwitchLink {
 public:
  virtual ~SwitchLink() = default;
  // For the start-up log line: "embedded simulated switch", "daemon in DIR".
  virtual std::string description() const = 0;
  // Run before every scrape: makes sure the chassis ports are known.
  // Returns false with the reason when they are not.
  virtual bool prepare(uint32_t handle, std::string* error) = 0;
};

// Null, with the reason in *error, when the switch cannot be set up.
std::unique_ptr<SwitchLink> open_switch(const Options& options, std::string* error);

}  // namespace tallix::exporter

#endif
