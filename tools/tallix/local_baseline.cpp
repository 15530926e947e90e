/*
 * Keeps counter snapshots per key in memory and in a text file, and subtracts them from records on
 * request. load fills the map, set and drop change it, and apply either rewrites a record as
 * counts since its snapshot or discards a snapshot that no longer fits. Nothing reaches the file
 * until save is called, so callers save after a change; changed() tells them when apply has
 * discarded something.
 */
#include "local_baseline.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "tallix/records.h"
#include "tallix_frontend/service_stamp.h"

namespace tallix::shell {

namespace {

void store_be64(uint8_t* p, uint64_t v) {
  for (int i = 7; i >= 0; --i) {
    p[i] = static_cast<uint8_t>(v & 0xFF);
    v >>= 8;
  }
}

// Makes every directory of `dir` that is missing, for this user only.
bool make_dirs(const std::string& dir) {
  // Starts at 1 to pass over the leading slash. "/a/b" makes "/a" at the second slash and "/a/b"
  // at the end; a directory that exists already is no error.
  for (size_t at = 1; at <= dir.size(); ++at) {
    if (at != dir.size() && dir[at] != '/') continue;
    const std::string part = dir.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// Begins with '#', so load skips it. It names the fields in the order that save writes and load
// reads; the three must change together.
constexpr const char* kHeader =
    "# tallix local baselines: type id taken_ns cleared_sec cleared_nsec slot0..slot31 run_ns";

}  // namespace

// Relative values are passed over, as they would tie the file to the current directory.
std::string Baselines::default_path() {
  const char* state = std::getenv("XDG_STATE_HOME");
  if (state != nullptr && state[0] == '/') return std::string(state) + "/tallix/baselines";
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state/tallix/baselines";
  return {};
}

bool Baselines::load(std::string* error) {
  entries_.clear();
  if (path_.empty()) return true;
  std::ifstream in(path_);
  if (!in) {
    if (errno == ENOENT) return true;
    *error = "cannot read " + path_ + ": " + std::strerror(errno);
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    uint32_t type = 0, id = 0;
    Entry e;
    words >> type >> id >> e.taken_ns >> e.cleared_sec >> e.cleared_nsec;
    for (auto& slot : e.slots) words >> slot;
    // A line must give all the fields up to the last slot. Reaching the end of the line right
    // after a number does not count as a failure.
    if (words.fail()) continue;
    // A line of an older shell ends before the run: its run is not known.
    if (!(words >> e.run_ns)) e.run_ns = 0;
    entries_[{type, id}] = e;
  }
  changed_ = false;
  return true;
}

bool Baselines::save(std::string* error) const {
  if (path_.empty()) {
    *error = "no place for local baselines (set XDG_STATE_HOME or HOME)";
    return false;
  }
  const size_t slash = path_.rfind('/');
  // A path without a slash, or with its only slash at the front, needs no directory made.
  if (slash != std::string::npos && slash > 0 && !make_dirs(path_.substr(0, slash))) {
    *error = "cannot make the directory of " + path_ + ": " + std::strerror(errno);
    return false;
  }
  // Written whole next to the file, then put in its place: a reader never
  // sees half a file.
  const std::string tmp = path_ + ".tmp." + std::to_string(getpid());
  {
    std::ofstream out(tmp, std::ios::trunc);
    out << kHeader << "\n";
    for (const auto& [key, e] : entries_) {
      out << key.first << ' ' << key.second << ' ' << e.taken_ns << ' ' << e.cleared_sec << ' '
          << e.cleared_nsec;
      for (uint64_t slot : e.slots) out << ' ' << slot;
      out << ' ' << e.run_ns << '\n';
    }
    // Flushed before the check so that a full disk shows here, while the old file is still in
    // place.
    out.flush();
    if (!out) {
      *error = "cannot write " + tmp + ": " + std::strerror(errno);
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
    *error = "cannot replace " + path_ + ": " + std::strerror(errno);
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

// The record must hold the service's own counts, not ones apply() has already reduced. An Entry
// has room for 32 slots, so TALLIX_COUNTER_SLOTS must not go beyond that. An earlier baseline of
// the key is replaced.
void Baselines::set(const uint8_t* record, int64_t wall_ns) {
  Entry e;
  e.taken_ns = wall_ns;
  e.run_ns = service_run_of(record);
  e.cleared_sec = static_cast<int32_t>(tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_SEC_OFF));
  e.cleared_nsec = tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_NSEC_OFF);
  for (uint32_t k = 0; k < TALLIX_COUNTER_SLOTS; ++k) e.slots[k] = tallix_record_slot(record, k);
  entries_[{tallix_record_key_type(record), tallix_record_key_id(record)}] = e;
}

bool Baselines::has(uint32_t key_type, uint32_t key_id, int64_t* taken_ns) const {
  const auto it = entries_.find({key_type, key_id});
  if (it == entries_.end()) return false;
  *taken_ns = it->second.taken_ns;
  return true;
}

// Reading the count also sets it to zero, so the same drops are not reported twice. The run given
// is the one met last.
size_t Baselines::take_other_run_drops(int64_t* run_ns) {
  const size_t n = other_run_drops_;
  *run_ns = static_cast<int64_t>(other_run_ns_);
  other_run_drops_ = 0;
  return n;
}

uint64_t service_run_of(const uint8_t* record) {
  const auto stamp = frontend::service_stamp(record);
  return stamp ? stamp->run_ns : 0;
}

bool Baselines::drop(uint32_t key_type, uint32_t key_id) { return entries_.erase({key_type, key_id}) != 0; }

bool Baselines::apply(uint8_t* record, int64_t* taken_ns) {
  const auto it = entries_.find({tallix_record_key_type(record), tallix_record_key_id(record)});
  if (it == entries_.end() || tallix_record_result(record) != 0) return false;
  const Entry& e = it->second;
  const uint64_t run = service_run_of(record);
  // Runs are compared only when both are known; with a 0 on either side the clear stamp and the
  // counters below decide.
  if (e.run_ns != 0 && run != 0 && e.run_ns != run) {
    entries_.erase(it);
    changed_ = true;
    ++other_run_drops_;
    other_run_ns_ = run;
    return false;
  }
  bool stale =
      static_cast<int32_t>(tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_SEC_OFF)) != e.cleared_sec ||
      tallix_be_u32(record + TALLIX_REC_LAST_CLEARED_NSEC_OFF) != e.cleared_nsec;
  // All slots are compared before one is written, so a stale baseline leaves the record whole.
  // With a baseline of 100, a count of 150 becomes 50, while 40 means the counter started again
  // and the baseline goes. Because the result is written in place, a record must pass through here
  // once: a second pass would compare 50 with 100 and drop a good baseline.
  for (uint32_t k = 0; k < TALLIX_COUNTER_SLOTS && !stale; ++k)
    stale = tallix_record_slot(record, k) < e.slots[k];
  if (stale) {
    entries_.erase(it);
    changed_ = true;
    return false;
  }
  for (uint32_t k = 0; k < TALLIX_COUNTER_SLOTS; ++k)
    store_be64(record + TALLIX_REC_COUNTER_OFF + 8u * k, tallix_record_slot(record, k) - e.slots[k]);
  *taken_ns = e.taken_ns;
  return true;
}

}  // namespace tallix::shell
