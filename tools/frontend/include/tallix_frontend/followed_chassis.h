// The port table a program serves from, following the switch it talks to:
// one rule for the exporter's scrapes and the agent's polls.
//
// A scrape (or a poll) is an attempt made from one table. The table is
// learned again, and the attempt made once more at once, when the attempt
// saw that the table is no longer the switch's:
//   - one of its calls failed (a switch restarted, a port it no longer has);
//   - its records come from another run of the service than the table's
//     (the service restarted, perhaps on another chassis);
//   - the switch listed the state of a port the table does not have;
//   - the table changed while it ran (the platform learned it again).
// A call that ran out of its wait is not made again in the same attempt (a
// switch that does not answer costs one wait); its table is learned again
// on the next one. The second attempt stands whatever it saw: what it
// serves comes from one table, never from two.
#ifndef TALLIX_FRONTEND_FOLLOWED_CHASSIS_H
#define TALLIX_FRONTEND_FOLLOWED_CHASSIS_H

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tallix_frontend/chassis_ports.h"
#include "tallix_frontend/service_stamp.h"
#include "tallix_frontend/switch_access.h"

namespace tallix::frontend {

// What an attempt saw of the switch.
struct AttemptSeen {
  uint32_t rc = 0;  // the attempt's failed call's code (ETIMEDOUT: its wait ran out), or 0
  // false: records for other ports than asked, or for ports the service
  // does not know
  bool records_match = true;
  std::optional<ServiceStamp> stamp;  // of a record it read
  // The switch's ports as their states listed them, when the attempt asked
  // (if_index order); null when it did not.
  const std::vector<IfidxPortState>* states = nullptr;
};

class FollowedChassis {
 public:
  using Attempt = std::function<AttemptSeen(const std::vector<platform::PortInfo>& ports)>;

  // `link` null: the table installed in the platform is used as it is, and
  // never learned (tests that install one).
  explicit FollowedChassis(SwitchAccess* link) : link_(link) {}

  // Makes the attempt with the table (learned first when it has to be),
  // again with a table learned anew when the first one's was stale. False
  // with the reason when no table could be had (no attempt made then), or
  // when the table changed under both attempts; true otherwise, whatever
  // the attempt's calls returned.
  bool attempt(uint32_t handle, const Attempt& run, std::string* error);

  // How often the table was learned again since the start (not counting
  // the first time).
  uint64_t relearned() const { return relearned_; }

 private:
  // Empty when the attempt stands; else why the table was stale.
  std::string stale_after(const std::vector<platform::PortInfo>& used, const AttemptSeen& seen);
  bool ready(uint32_t handle, std::string* error);
  void forget();

  SwitchAccess* link_;
  std::optional<uint64_t> run_ns_;  // the run of the service the table was taken from
  uint64_t relearned_ = 0;
};

}  // namespace tallix::frontend

#endif
