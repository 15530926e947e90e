// Local clears: a baseline of an interface's or VLAN's counters that this
// user records instead of clearing the service, so that an operator can
// watch a port from zero without resetting what every other reader of the
// service sees. Baselines live in a small file of the user's
// ($XDG_STATE_HOME/tallix/baselines, else ~/.local/state/tallix/baselines)
// and last across runs of the shell.
//
// A baseline belongs to one run of the service: the records say when the
// service that wrote them started, and a baseline taken on another run is
// dropped. It is dropped too when the service's own clear is newer (the
// record's last-cleared stamp is not the one the baseline saw) or when a
// counter went below it (a service that does not say its run restarted): a
// view never shows a negative count.
#ifndef TALLIX_SHELL_LOCAL_BASELINE_H
#define TALLIX_SHELL_LOCAL_BASELINE_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace tallix::shell {

class Baselines {
 public:
  // The file of this user's baselines; empty when no place for it is known.
  static std::string default_path();

  explicit Baselines(std::string path) : path_(std::move(path)) {}
  // A file that is not there holds no baselines; lines that do not read are
  // skipped. False with *error only when the file is there but unreadable.
  bool load(std::string* error);
  bool save(std::string* error) const;

  // Records the record's counters as its key's baseline, taken at `wall_ns`.
  void set(const uint8_t* record, int64_t wall_ns);
  // Drops the key's baseline; true when it had one.
  bool drop(uint32_t key_type, uint32_t key_id);
  // Counters since the key's baseline, written into the record; the time the
  // baseline was taken in *taken_ns. False (and nothing changed) when the
  // key has none, or had one the record shows is stale (then it is dropped).
  bool apply(uint8_t* record, int64_t* taken_ns);
  bool empty() const { return entries_.empty(); }
  // The key has a baseline; when it was taken in *taken_ns.
  bool has(uint32_t key_type, uint32_t key_id, int64_t* taken_ns) const;
  // Baselines dropped by apply() since the last save.
  bool changed() const { return changed_; }
  // How many baselines apply() dropped as taken on another run of the
  // service since the last call, and when the run they met started (ns
  // since the epoch).
  size_t take_other_run_drops(int64_t* run_ns);

 private:
  struct Entry {
    int64_t taken_ns = 0;
    uint64_t run_ns = 0;  // the service's run it was taken on; 0: not known
    int32_t cleared_sec = 0;
    uint32_t cleared_nsec = 0;
    uint64_t slots[32] = {};
  };
  std::string path_;
  std::map<std::pair<uint32_t, uint32_t>, Entry> entries_;
  bool changed_ = false;
  size_t other_run_drops_ = 0;
  uint64_t other_run_ns_ = 0;
};

// The run of the service that wrote the record: when it started, in ns since
// the epoch (tallix_frontend/service_stamp.h); 0 when the record does not
// say.
uint64_t service_run_of(const uint8_t* record);

}  // namespace tallix::shell

#endif
